/*
 * Checks the processor's host-facing shell, with a fresh QuorvaneAudioProcessor in each test. It
 * covers which bus layouts are accepted, which buses are declared, the fixed answers given to host
 * queries, and the single program that ignores every change. It also checks the two editor
 * settings mirrored as properties on the parameter tree's state. Each test reads the processor
 * only through its public calls and apvts, so the tests need no order between them.
 */
#include <gtest/gtest.h>

#include "processor/QuorvaneAudioProcessor.h"

using Quorvane::QuorvaneAudioProcessor;

namespace
{
using Set = juce::AudioChannelSet;

// One layout to try: the main input, the sidechain input and the main output, with whether
// checkBusesLayoutSupported must accept it. The label only names the case in a failure message.
struct LayoutCase
{
    const char* what;
    Set mainIn, sidechain, mainOut;
    bool accepted;
};

TEST (ProcessorShell, AcceptsExactlyStereoMainWithAnOptionalMonoOrStereoSidechain)
{
    // Only stereo main in and stereo main out pass, with the sidechain disabled, mono or stereo.
    // Every wider or narrower set on any bus is refused, for example the three channels of LCR on
    // the sidechain.
    const LayoutCase cases[] = {
        { "sidechain off", Set::stereo(), Set::disabled(), Set::stereo(), true },
        { "mono sidechain", Set::stereo(), Set::mono(), Set::stereo(), true },
        { "stereo sidechain", Set::stereo(), Set::stereo(), Set::stereo(), true },
        { "5.1 sidechain", Set::stereo(), Set::create5point1(), Set::stereo(), false },
        { "3-channel sidechain", Set::stereo(), Set::createLCR(), Set::stereo(), false },
        { "mono main out", Set::stereo(), Set::stereo(), Set::mono(), false },
        { "mono main in", Set::mono(), Set::stereo(), Set::stereo(), false },
        { "mono main", Set::mono(), Set::disabled(), Set::mono(), false },
        { "5.1 main", Set::create5point1(), Set::stereo(), Set::create5point1(), false },
    };

    QuorvaneAudioProcessor processor;
    for (const auto& c : cases)
    {
        // The layout is built by hand in bus order (input 0 main, input 1 sidechain), so the check
        // sees exactly the two inputs the processor declares.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.mainIn);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.mainOut);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (ProcessorShell, DeclaresMainSidechainAndOutputBuses)
{
    QuorvaneAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);

    const auto* main = processor.getBus (true, 0);
    const auto* sidechain = processor.getBus (true, 1);
    const auto* output = processor.getBus (false, 0);

    EXPECT_EQ (main->getName(), "Main");
    EXPECT_TRUE (main->isEnabledByDefault());
    EXPECT_EQ (main->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (sidechain->getName(), "Sidechain");
    EXPECT_FALSE (sidechain->isEnabledByDefault());
    // Both the default and the current state are checked: the sidechain stays off until a host
    // enables it.
    EXPECT_FALSE (sidechain->isEnabled());
    EXPECT_EQ (sidechain->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getDefaultLayout(), Set::stereo());

    // No input bus can be added or removed, so the two declared inputs stay fixed.
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (true));
}

TEST (ProcessorShell, HostFacingAnswers)
{
    QuorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quorvane");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");

    // The whole state is captured as XML, so any change the program calls make to parameters or
    // properties shows as a difference.
    const auto before = processor.apvts.copyState().toXmlString();
    processor.setCurrentProgram (0);
    // An out-of-range index such as 3 must be ignored like the rename below, leaving program 0
    // current and named Default.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), before);
}

TEST (ProcessorShell, DisplayFFTOrderIsClampedAndMirroredOnTheTree)
{
    // Pairs of requested and stored order. The stored value is the request clamped to 11..13, so 9
    // and -5 give 11 and 20 gives 13.
    const std::pair<int, int> cases[] = { { 9, 11 }, { 11, 11 }, { 12, 12 }, { 13, 13 }, { 20, 13 }, { -5, 11 } };

    QuorvaneAudioProcessor processor;
    // The default of 13 is reported without writing the property; the property appears on the tree
    // only once a value is set.
    EXPECT_EQ (processor.getDisplayFFTOrder(), 13);
    EXPECT_FALSE (processor.apvts.state.hasProperty ("displayFFTOrder"));

    for (const auto& [requested, stored] : cases)
    {
        processor.setDisplayFFTOrder (requested);
        EXPECT_EQ (processor.getDisplayFFTOrder(), stored) << requested;
        EXPECT_EQ ((int) processor.apvts.state.getProperty ("displayFFTOrder"), stored) << requested;
    }
}

TEST (ProcessorShell, LookaheadDiscreteIsMirroredOnTheTree)
{
    QuorvaneAudioProcessor processor;
    EXPECT_FALSE (processor.getLookaheadDiscrete());

    processor.setLookaheadDiscrete (true);
    EXPECT_TRUE (processor.getLookaheadDiscrete());
    EXPECT_TRUE ((bool) processor.apvts.state.getProperty ("lookaheadDiscrete"));

    processor.setLookaheadDiscrete (false);
    EXPECT_FALSE ((bool) processor.apvts.state.getProperty ("lookaheadDiscrete"));
}

TEST (ProcessorShell, SidechainLabelsStartAsSC)
{
    QuorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getSidechainLabel (0), "SC");
    // Index 1 has no label, and the call gives an empty string rather than failing.
    EXPECT_EQ (processor.getSidechainLabel (1), juce::String());
    processor.setSidechainLabel (0, "Kick");
    EXPECT_EQ (processor.getSidechainLabel (0), "Kick");
}
} // namespace
