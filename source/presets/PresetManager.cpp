#include "presets/PresetManager.h"

#include "presets/UserDataFolder.h"
#include "state/StateFormat.h"
#include "state/UntrustedXml.h"

#if QUORVANE_HAS_PRESET_DATA
 #include "QuorvanePresetData.h"
#endif

#include <cmath>
#include <cstring>

namespace Quorvane
{
namespace
{
    const juce::String presetFileExtension { ".quorvane" };
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree,
                              SpectralShapers& spectralShapers,
                              GainEnvelope& gainEnvelope,
                              std::function<void()> settingsReplaced)
    : apvts (parameterTree),
      shapers (spectralShapers),
      envelope (gainEnvelope),
      onSettingsReplaced (std::move (settingsReplaced))
{
    for (auto* parameter : apvts.processor.getParameters())
    {
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            apvts.addParameterListener (withID->paramID, this);
            registeredParameterIDs.add (withID->paramID);
        }
    }

    buildFactoryPresetList();
    refreshUserPresets();
}

PresetManager::~PresetManager()
{
    for (const auto& parameterID : registeredParameterIDs)
        apvts.removeParameterListener (parameterID, this);
}

juce::File PresetManager::getPresetDirectory()
{
    const auto base = UserDataFolder::getRoamingAppDataFolder();

    // Without a known application-data folder there is nowhere safe to put presets; a path built on an
    // empty base would land in the file-system root.
    if (base == juce::File())
        return {};

    return base.getChildFile ("Quorvane").getChildFile ("Presets");
}

void PresetManager::buildFactoryPresetList()
{
    factoryPresetNames.clear();

#if QUORVANE_HAS_PRESET_DATA
    for (int i = 0; i < QuorvanePresetData::namedResourceListSize; ++i)
    {
        const juce::String fileName (QuorvanePresetData::originalFilenames[i]);

        if (fileName.endsWith (presetFileExtension))
            factoryPresetNames.add (fileName.dropLastCharacters (presetFileExtension.length()));
    }
#endif

    factoryPresetNames.sortNatural();
}

void PresetManager::refreshUserPresets()
{
    userPresetNames.clear();

    const auto folder = getPresetDirectory();

    if (folder.isDirectory())
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + presetFileExtension))
            userPresetNames.add (file.getFileNameWithoutExtension());

    userPresetNames.sortNatural();

    if (onPresetListChanged)
        onPresetListChanged();
}

juce::MemoryBlock PresetManager::getFactoryPresetData (const juce::String& name)
{
#if QUORVANE_HAS_PRESET_DATA
    const auto fileName = name + presetFileExtension;

    for (int i = 0; i < QuorvanePresetData::namedResourceListSize; ++i)
    {
        if (fileName == QuorvanePresetData::originalFilenames[i])
        {
            int size = 0;

            if (const auto* data = QuorvanePresetData::getNamedResource (QuorvanePresetData::namedResourceList[i], size))
                return { data, (size_t) size };
        }
    }
#else
    juce::ignoreUnused (name);
#endif

    return {};
}

juce::ValueTree PresetManager::getFactoryPresetTree (const juce::String& name)
{
    const auto data = getFactoryPresetData (name);

    if (data.isEmpty())
        return {};

    return parsePresetText (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
}

juce::ValueTree PresetManager::parsePresetText (const juce::String& text)
{
    if (const auto xml = UntrustedXml::parse (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

void PresetManager::writePresetText (const juce::ValueTree& preset, juce::OutputStream& output)
{
    if (const auto xml = preset.createXml())
        xml->writeTo (output);
}

juce::File PresetManager::getUserPresetFile (const juce::String& name)
{
    const auto legalName = juce::File::createLegalFileName (name);

    if (legalName.isEmpty() || legalName == "." || legalName == "..")
        return {};

    const auto folder = getPresetDirectory();

    if (folder == juce::File())
        return {};

    // Built by hand rather than with getChildFile, which reads a leading '~' or "../" as a path.
    const auto fileName = legalName + presetFileExtension;
    const juce::File file (juce::File::addTrailingSeparator (folder.getFullPathName()) + fileName);

    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};

    return file;
}

juce::ValueTree PresetManager::readUserPresetTree (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return {};

    juce::FileInputStream input (file);

    if (! input.openedOk())
        return {};

    // The size is checked again on the bytes read, in case the file grew after the first check.
    juce::MemoryBlock data;
    input.readIntoMemoryBlock (data, maxPresetFileBytes + 1);

    if (data.getSize() > (size_t) maxPresetFileBytes || input.getStatus().failed())
        return {};

    return parsePresetText (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
}

bool PresetManager::writePresetFile (const juce::ValueTree& preset, const juce::File& file)
{
    if (! preset.isValid())
        return false;

    const auto folder = file.getParentDirectory();

    // The temporary file does not carry the preset extension, so an interrupted save never shows up
    // in the user list as a truncated preset.
    juce::File temporary;

    do
    {
        temporary = juce::File (juce::File::addTrailingSeparator (folder.getFullPathName())
                                + "quorvane-save-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                + ".tmp");
    } while (temporary.exists());

    juce::TemporaryFile temporaryFile (file, temporary);

    {
        juce::FileOutputStream output (temporaryFile.getFile());

        if (! output.openedOk())
            return false;

        writePresetText (preset, output);
        output.flush();

        if (output.getStatus().failed())
            return false;
    }

    return temporaryFile.overwriteTargetFileWithTemporary();
}

juce::ValueTree PresetManager::createPresetTree() const
{
    return StateFormat::createPresetTree (apvts, shapers, envelope);
}

void PresetManager::applyPresetTree (const juce::ValueTree& preset)
{
    loading.store (true, std::memory_order_release);

    // replaceState holds the tree's lock; the parameters follow synchronously, while loading is set.
    apvts.replaceState (StateFormat::parametersWithPreset (apvts, preset));

    shapers.fromValueTree (preset.getChildWithName (SpectralShapers::kTreeType));
    envelope.fromValueTree (preset.getChildWithName (GainEnvelope::kTreeType));

    if (onSettingsReplaced)
        onSettingsReplaced();

    loading.store (false, std::memory_order_release);
    modified.store (false, std::memory_order_release);
}

bool PresetManager::loadFactoryPreset (const juce::String& name)
{
    const auto preset = getFactoryPresetTree (name);

    if (! preset.isValid())
        return false;

    applyPresetTree (preset);
    currentPresetName = name;
    currentIsFactory = true;
    notifyCurrentPresetChanged();
    return true;
}

bool PresetManager::loadUserPreset (const juce::String& name)
{
    const auto file = getUserPresetFile (name);

    if (file == juce::File())
        return false;

    const auto preset = readUserPresetTree (file);

    if (! preset.isValid())
        return false;

    applyPresetTree (preset);
    currentPresetName = name;
    currentIsFactory = false;
    notifyCurrentPresetChanged();
    return true;
}

bool PresetManager::savePreset (const juce::String& name)
{
    const auto trimmedName = name.trim();

    if (trimmedName.isEmpty())
        return false;

    const auto file = getUserPresetFile (trimmedName);

    if (file == juce::File())
        return false;

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && folder.createDirectory().failed())
        return false;

    if (! writePresetFile (createPresetTree(), file))
        return false;

    currentPresetName = trimmedName;
    currentIsFactory = false;
    modified.store (false, std::memory_order_release);
    refreshUserPresets();
    notifyCurrentPresetChanged();
    return true;
}

bool PresetManager::deletePreset (const juce::String& name)
{
    const auto file = getUserPresetFile (name);

    if (file == juce::File() || ! file.existsAsFile() || ! file.deleteFile())
        return false;

    if (currentPresetName == name && ! currentIsFactory)
        currentPresetName.clear();

    refreshUserPresets();
    notifyCurrentPresetChanged();
    return true;
}

void PresetManager::parameterChanged (const juce::String&, float)
{
    if (! loading.load (std::memory_order_acquire))
        modified.store (true, std::memory_order_release);
}

void PresetManager::notifyCurrentPresetChanged()
{
    if (onCurrentPresetChanged)
        onCurrentPresetChanged();
}
} // namespace Quorvane
