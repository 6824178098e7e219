#include "editor/QuorvaneAudioProcessorEditor.h"
#include "processor/QuorvaneAudioProcessor.h"

namespace Quorvane
{
// Defined on the editor's side so that the processor's own files never include a window header: the
// processor layer builds without the editor, and only the plug-in, which links both, can open it.
juce::AudioProcessorEditor* QuorvaneAudioProcessor::createEditor()
{
    return new QuorvaneAudioProcessorEditor (*this);
}
} // namespace Quorvane
