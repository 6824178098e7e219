#include "standalone/QuorvaneStandaloneApp.h"

namespace Quorvane
{
QuorvaneStandaloneApp::QuorvaneStandaloneApp()
{
    // The framework's default application keeps its settings here; the same file keeps users'
    // audio setup and last state.
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
#else
    options.folderName = "";
#endif
    appProperties.setStorageParameters (options);
}

const juce::String QuorvaneStandaloneApp::getApplicationName() { return juce::CharPointer_UTF8 (JucePlugin_Name); }

const juce::String QuorvaneStandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }

void QuorvaneStandaloneApp::initialise (const juce::String&)
{
    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        appProperties.getUserSettings(),
        false);
    mainWindow->setVisible (true);
    xEventQueuePump.start();
}

void QuorvaneStandaloneApp::shutdown()
{
    xEventQueuePump.stop();
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void QuorvaneStandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // A modal dialog (the audio settings) closes first; the quit is asked again once it has.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}
} // namespace Quorvane

// The framework's Standalone wrapper calls this instead of creating its default application.
juce::JUCEApplicationBase* juce_CreateApplication() { return new Quorvane::QuorvaneStandaloneApp(); }
