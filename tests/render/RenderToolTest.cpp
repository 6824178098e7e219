#include "RenderJob.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace Quorvane
{
namespace
{
    constexpr double kRate = 48000.0;

    // A scratch folder per test, with helpers to write inputs, run the tool in it and read results.
    class RenderFolder
    {
    public:
        // A unique name: ctest runs these tests as parallel processes.
        RenderFolder()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("quorvane-render-test-" + juce::Uuid().toDashedString()))
        {
            folder.createDirectory();
        }

        ~RenderFolder() { folder.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& buffer, double rate = kRate) const
        {
            const auto target = file (name);
            target.deleteFile();
            auto stream = std::make_unique<juce::FileOutputStream> (target);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
            EXPECT_NE (writer, nullptr);
            stream.release();
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            return target;
        }

        juce::AudioBuffer<float> readWav (const juce::String& name) const
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file (name)));
            if (reader == nullptr)
                return {};

            juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
            return buffer;
        }

        // Every entry with its size, hidden temporaries included, so that "nothing was written"
        // can be checked by comparing two listings.
        std::string listing() const
        {
            juce::StringArray entries;
            for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
                entries.add (entry.getRelativePathFrom (folder) + " " + juce::String (entry.getSize()));
            entries.sort (false);
            return entries.joinIntoString ("\n").toStdString();
        }

        struct Outcome
        {
            int exitCode = -1;
            std::string out;
            std::string err;
        };

        Outcome run (const juce::StringArray& args) const
        {
            std::ostringstream out;
            std::ostringstream err;
            Outcome outcome;
            outcome.exitCode = RenderJob::runCommandLine (args, folder, out, err, false);
            outcome.out = out.str();
            outcome.err = err.str();
            return outcome;
        }

        juce::File folder;
    };

    // Broadband noise, different on each channel, so any misalignment or channel swap shows.
    juce::AudioBuffer<float> noise (int numChannels, int numSamples, int seed = 7)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        return buffer;
    }

    juce::AudioBuffer<float> silence (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        return buffer;
    }

    // A loud 1 kHz burst in [start, start + length) on an otherwise silent stereo sidechain.
    juce::AudioBuffer<float> burst (int numSamples, int start, int length)
    {
        auto buffer = silence (2, numSamples);
        for (int i = start; i < std::min (numSamples, start + length); ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / kRate));
        return buffer;
    }

    float maxDifference (const juce::AudioBuffer<float>& a, int aOffset, const juce::AudioBuffer<float>& b, int bOffset,
                         int numSamples)
    {
        float largest = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                largest = std::max (largest, std::abs (a.getSample (channel, aOffset + i) - b.getSample (channel, bOffset + i)));
        return largest;
    }

    bool contains (const std::string& text, const std::string& fragment) { return text.find (fragment) != std::string::npos; }

    int countOf (const std::string& text, const std::string& fragment)
    {
        int count = 0;
        for (auto at = text.find (fragment); at != std::string::npos; at = text.find (fragment, at + 1))
            ++count;
        return count;
    }
} // namespace

//==============================================================================
// Every refused render names its cause, exits non-zero and leaves the folder as it was.

struct RefusedRender
{
    const char* name;
    std::function<juce::StringArray (const RenderFolder&)> prepare;
    int exitCode;
    std::vector<std::string> messageFragments;
};

void PrintTo (const RefusedRender& refused, std::ostream* os) { *os << refused.name; }

class RenderToolRefusal : public testing::TestWithParam<RefusedRender>
{
};

TEST_P (RenderToolRefusal, ExplainsItselfAndWritesNothing)
{
    const auto& refused = GetParam();
    RenderFolder folder;
    const auto args = refused.prepare (folder);
    const auto before = folder.listing();

    const auto outcome = folder.run (args);

    EXPECT_EQ (outcome.exitCode, refused.exitCode) << outcome.err;
    for (const auto& fragment : refused.messageFragments)
        EXPECT_TRUE (contains (outcome.err, fragment)) << "missing \"" << fragment << "\" in: " << outcome.err;
    EXPECT_TRUE (outcome.out.empty()) << outcome.out;
    EXPECT_EQ (folder.listing(), before);
}

namespace
{
    // The common case: a one-second stereo pair in the folder, rendered to out.wav.
    juce::StringArray withPair (const RenderFolder& folder, const juce::StringArray& extra = {})
    {
        folder.writeWav ("main.wav", noise (2, 48000));
        folder.writeWav ("sc.wav", burst (48000, 12000, 4800));
        juce::StringArray args { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav" };
        args.addArray (extra);
        return args;
    }

    const RefusedRender refusedRenders[] = {
        { "MissingMain",
          [] (const RenderFolder& f)
          {
              f.writeWav ("sc.wav", silence (2, 480));
              return juce::StringArray { "--main", "nowhere.wav", "--sidechain", "sc.wav", "-o", "out.wav" };
          },
          1, { "cannot read MAIN", "nowhere.wav", "no such file" } },
        { "UnreadableSidechain",
          [] (const RenderFolder& f)
          {
              f.writeWav ("main.wav", noise (2, 480));
              f.file ("sc.wav").replaceWithText ("this is not audio");
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav" };
          },
          1, { "cannot read SC", "sc.wav", "WAV or AIFF" } },
        { "DifferentSampleRates",
          [] (const RenderFolder& f)
          {
              f.writeWav ("main.wav", noise (2, 480), 48000.0);
              f.writeWav ("sc.wav", silence (2, 441), 44100.0);
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav" };
          },
          1, { "sample rates differ", "48000 Hz", "44100 Hz" } },
        { "MainWithThreeChannels",
          [] (const RenderFolder& f)
          {
              f.writeWav ("main.wav", noise (3, 480));
              f.writeWav ("sc.wav", silence (2, 480));
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav" };
          },
          1, { "MAIN", "has 3 channels", "mono and stereo" } },
        { "EmptyMain",
          [] (const RenderFolder& f)
          {
              f.writeWav ("main.wav", silence (2, 0));
              f.writeWav ("sc.wav", silence (2, 0));
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav" };
          },
          1, { "holds no samples" } },
        { "SidechainLongerThanMain",
          [] (const RenderFolder& f)
          {
              f.writeWav ("main.wav", noise (2, 480));
              f.writeWav ("sc.wav", silence (2, 481));
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav" };
          },
          1, { "SC is longer than MAIN", "481", "480" } },
        { "UnknownParameter",
          [] (const RenderFolder& f) { return withPair (f, { "--set", "input0_nonsense=3" }); },
          1, { "unknown parameter ID 'input0_nonsense'", "outputGain", "input0_attackTime", "input0_lpSlope" } },
        { "ValueThatIsNoNumber",
          [] (const RenderFolder& f) { return withPair (f, { "--set", "input0_attackTime=fast" }); },
          1, { "input0_attackTime expects a number", "fast" } },
        { "ChoiceThatIsNoItem",
          [] (const RenderFolder& f) { return withPair (f, { "--set", "input0_releaseShape=Wobbly" }); },
          1, { "input0_releaseShape expects one of", "Punch", "Wobbly" } },
        { "UnknownPreset",
          [] (const RenderFolder& f) { return withPair (f, { "--preset", "No Such Preset" }); },
          1, { "unknown preset \"No Such Preset\"", "Factory presets:", "\"Sub Ducker\"", "User presets:" } },
        { "PresetFileThatIsNoPreset",
          [] (const RenderFolder& f)
          {
              f.file ("broken.quorvane").replaceWithText ("presetFormatVersion=1, lookahead=3");
              return withPair (f, { "--preset", "broken.quorvane" });
          },
          1, { "cannot read the preset file", "broken.quorvane" } },
        { "OutputIsTheMainInput",
          [] (const RenderFolder& f)
          {
              withPair (f);
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "main.wav" };
          },
          1, { "OUT", "is the same file as MAIN" } },
        { "OutputIsTheSidechainSpelledDifferently",
          [] (const RenderFolder& f)
          {
              withPair (f);
              f.file ("sub").createDirectory();
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "sub/../sc.wav" };
          },
          1, { "is the same file as SC" } },
        { "ReportOverwritesTheMainInput",
          [] (const RenderFolder& f) { return withPair (f, { "--report", "main.wav" }); },
          1, { "the report", "is the same file as MAIN" } },
        { "ReportAndOutputShareAName",
          [] (const RenderFolder& f) { return withPair (f, { "--report", "out.wav" }); },
          1, { "OUT and the report both name" } },
        { "OutputFolderMissing",
          [] (const RenderFolder& f)
          {
              withPair (f);
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "missing/out.wav" };
          },
          1, { "cannot write OUT", "does not exist" } },
        { "OutputIsAFolder",
          [] (const RenderFolder& f)
          {
              withPair (f);
              f.file ("taken.wav").createDirectory();
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "taken.wav" };
          },
          1, { "cannot write OUT", "it is a folder" } },
        { "OutputOfUnknownType",
          [] (const RenderFolder& f)
          {
              withPair (f);
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.mp3" };
          },
          1, { "must end in .wav, .aif or .aiff" } },
        { "BlockSizeZero",
          [] (const RenderFolder& f) { return withPair (f, { "--block", "0" }); },
          2, { "--block expects a whole number" } },
        { "TempoThatIsNoNumber",
          [] (const RenderFolder& f) { return withPair (f, { "--tempo", "fast" }); },
          2, { "--tempo expects beats per minute" } },
        { "MissingSidechainOption",
          [] (const RenderFolder&) { return juce::StringArray { "--main", "main.wav", "-o", "out.wav" }; },
          2, { "missing --sidechain" } },
        { "UnknownOption",
          [] (const RenderFolder& f) { return withPair (f, { "--wet", "50" }); },
          2, { "unknown option '--wet'" } },
    };
} // namespace

INSTANTIATE_TEST_SUITE_P (Cases, RenderToolRefusal, testing::ValuesIn (refusedRenders),
                          [] (const testing::TestParamInfo<RefusedRender>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
// Successful renders.

class RenderToolTest : public testing::Test
{
protected:
    RenderFolder folder;
};

// With a silent sidechain nothing ducks, so a compensated render must give back the main input
// sample for sample, its last samples included, however the lookahead delays it inside.
TEST_F (RenderToolTest, CompensatedBroadbandRenderIsAlignedAndKeepsTheTail)
{
    const auto main = noise (2, 30000);
    folder.writeWav ("main.wav", main);
    folder.writeWav ("sc.wav", silence (2, 30000));

    const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav", "--set",
                                       "input0_lookahead=3", "--block", "500" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE (contains (outcome.out, "latency 144 samples (compensated)")) << outcome.out; // 3 ms at 48 kHz
    const auto rendered = folder.readWav ("out.wav");
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), main.getNumSamples());
    EXPECT_EQ (maxDifference (rendered, 0, main, 0, main.getNumSamples()), 0.0f);
    EXPECT_EQ (maxDifference (rendered, main.getNumSamples() - 10, main, main.getNumSamples() - 10, 10), 0.0f);
}

// Without compensation the output is the processor's own: delayed by the reported latency and
// that many samples longer, so the end of the main signal still comes out.
TEST_F (RenderToolTest, UncompensatedRenderIsDelayedByTheLatencyAndLonger)
{
    const auto main = noise (2, 30000);
    folder.writeWav ("main.wav", main);
    folder.writeWav ("sc.wav", silence (2, 30000));

    const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav", "--set",
                                       "input0_lookahead=3", "--no-latency-compensation" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;

    constexpr int latency = 144;
    const auto rendered = folder.readWav ("out.wav");
    ASSERT_EQ (rendered.getNumSamples(), main.getNumSamples() + latency);
    EXPECT_EQ (rendered.getMagnitude (0, latency), 0.0f);
    EXPECT_EQ (maxDifference (rendered, latency, main, 0, main.getNumSamples()), 0.0f);
}

// The spectral engine adds 2048 samples of latency; compensation must remove all of it. Its
// resynthesis is not bit-exact, so alignment is judged by where the input correlates best.
TEST_F (RenderToolTest, CompensatedSpectralRenderIsAligned)
{
    const auto main = noise (2, 24000);
    folder.writeWav ("main.wav", main);
    folder.writeWav ("sc.wav", silence (2, 24000));

    const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav", "--set",
                                       "input0_bandMode=Spectral", "--set", "input0_lookahead=3" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE (contains (outcome.out, "latency 2192 samples (compensated)")) << outcome.out; // 144 + 2048

    const auto rendered = folder.readWav ("out.wav");
    ASSERT_EQ (rendered.getNumSamples(), main.getNumSamples());

    // Correlate away from the edges, where the transform's first and last frames are partial.
    const int start = 4096;
    const int length = 12000;
    int bestLag = 0;
    double bestCorrelation = -1.0;
    for (int lag = -600; lag <= 600; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
            sum += (double) rendered.getSample (0, start + i) * main.getSample (0, start + i + lag);
        if (sum > bestCorrelation)
        {
            bestCorrelation = sum;
            bestLag = lag;
        }
    }
    EXPECT_EQ (bestLag, 0);
    EXPECT_LT (maxDifference (rendered, start, main, start, length), 0.01f);
}

// The render loop has to cut blocks at the main's end and at the latency skip wherever they fall;
// the audio must not depend on where the block boundaries are.
TEST_F (RenderToolTest, OutputDoesNotDependOnTheBlockSize)
{
    folder.writeWav ("main.wav", noise (2, 20000));
    folder.writeWav ("sc.wav", burst (20000, 6000, 3000));

    juce::AudioBuffer<float> reference;

    for (auto block : { 512, 1, 37, 143, 145, 4096 })
    {
        SCOPED_TRACE (block);
        const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav", "--set",
                                           "input0_lookahead=3", "--set", "input0_releaseTime=40", "--block",
                                           juce::String (block) });
        ASSERT_EQ (outcome.exitCode, 0) << outcome.err;

        const auto rendered = folder.readWav ("out.wav");
        ASSERT_EQ (rendered.getNumSamples(), 20000);

        if (reference.getNumSamples() == 0)
            reference = rendered;
        else
            EXPECT_LT (maxDifference (rendered, 0, reference, 0, 20000), 1.0e-6f);
    }
}

// A sidechain burst ducks the main signal where it sounds, and the report and the plot record it.
TEST_F (RenderToolTest, DuckingShowsInOutputReportAndPlot)
{
    const auto main = noise (2, 48000);
    folder.writeWav ("main.wav", main);
    folder.writeWav ("sc.wav", burst (48000, 24000, 4800));

    const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav", "--report",
                                       "out.csv", "--plot", "out.png", "--block", "480" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE (contains (outcome.out, "latency 0 samples"));

    const auto rendered = folder.readWav ("out.wav");
    ASSERT_EQ (rendered.getNumSamples(), 48000);
    EXPECT_LT (rendered.getRMSLevel (0, 25000, 3000), 0.1f * main.getRMSLevel (0, 25000, 3000));
    EXPECT_EQ (maxDifference (rendered, 0, main, 0, 23000), 0.0f);

    juce::StringArray lines;
    lines.addLines (folder.file ("out.csv").loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 1 + 48000 / 480);
    EXPECT_EQ (lines[0], "time_s,raw_reduction,reduction,latency_samples");

    // Block 52 starts at 0.52 s, inside the burst (0.5 s to 0.6 s); block 10 is long before it.
    const auto during = juce::StringArray::fromTokens (lines[1 + 52], ",", "");
    const auto before = juce::StringArray::fromTokens (lines[1 + 10], ",", "");
    EXPECT_NEAR (during[0].getDoubleValue(), 0.52, 1.0e-9);
    EXPECT_GT (during[2].getFloatValue(), 0.9f);
    EXPECT_EQ (before[2].getFloatValue(), 0.0f);
    EXPECT_EQ (during[3], "0");

    const auto plot = juce::ImageFileFormat::loadFrom (folder.file ("out.png"));
    ASSERT_TRUE (plot.isValid());
    EXPECT_EQ (plot.getWidth(), 1600);
    EXPECT_EQ (plot.getHeight(), 760);
}

// A preset given as a file path is applied like a named one: its lookahead shows as latency.
TEST_F (RenderToolTest, PresetFileIsApplied)
{
    folder.writeWav ("main.wav", noise (2, 4800));
    folder.writeWav ("sc.wav", silence (2, 4800));
    folder.file ("lookahead.quorvane")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters presetFormatVersion=\"1\">\n"
                          "  <PARAM id=\"input0_lookahead\" value=\"3.0\"/>\n</Parameters>\n");

    const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav", "--preset",
                                       "lookahead.quorvane" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE (contains (outcome.out, "latency 144 samples (compensated)")) << outcome.out;
}

// --tempo gives the processor a play head: a release synced to a quarter note lasts four times as
// long at 60 BPM as at 240 BPM.
TEST_F (RenderToolTest, TempoReachesTheProcessorThroughThePlayHead)
{
    folder.writeWav ("main.wav", noise (2, 96000));
    folder.writeWav ("sc.wav", burst (96000, 4800, 480));

    auto blocksDucked = [this] (const char* tempo)
    {
        const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav", "--report",
                                           "out.csv", "--block", "480", "--tempo", tempo, "--set",
                                           "input0_releaseShape=Linear", "--set", "input0_releaseSyncEnabled=on", "--set",
                                           "input0_releaseSyncDivision=1/4" });
        EXPECT_EQ (outcome.exitCode, 0) << outcome.err;

        juce::StringArray lines;
        lines.addLines (folder.file ("out.csv").loadFileAsString());
        int ducked = 0;
        for (int i = 1; i < lines.size(); ++i)
            if (juce::StringArray::fromTokens (lines[i], ",", "")[2].getFloatValue() > 0.01f)
                ++ducked;
        return ducked;
    };

    const auto slow = blocksDucked ("60");  // release 1000 ms: about 100 blocks of 10 ms
    const auto fast = blocksDucked ("240"); // release 250 ms: about 25 blocks
    EXPECT_NEAR (slow, 100, 5);
    EXPECT_NEAR (fast, 25, 5);
}

TEST_F (RenderToolTest, MonoMainIsDuplicatedToBothChannels)
{
    auto mono = noise (1, 9600);
    folder.writeWav ("main.wav", mono);
    folder.writeWav ("sc.wav", silence (1, 9600));

    const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;

    const auto rendered = folder.readWav ("out.wav");
    ASSERT_EQ (rendered.getNumChannels(), 2);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 9600; ++i)
            ASSERT_EQ (rendered.getSample (channel, i), mono.getSample (0, i)) << channel << " " << i;
}

// These are warnings, not errors: the render goes on and says so once.
TEST_F (RenderToolTest, ShortSidechainAndOutOfRangeValueAreWarnedAboutOnce)
{
    folder.writeWav ("main.wav", noise (2, 9600));
    folder.writeWav ("sc.wav", silence (2, 4800));

    const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav", "--set",
                                       "input0_attackTime=50", "--block", "64" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;

    EXPECT_EQ (countOf (outcome.err, "padded with silence"), 1) << outcome.err;
    EXPECT_EQ (countOf (outcome.err, "input0_attackTime=50 is outside 0 to 10 ms; clamped to 10"), 1) << outcome.err;
    EXPECT_EQ (folder.readWav ("out.wav").getNumSamples(), 9600);
}

TEST_F (RenderToolTest, AiffInAndOutAndAnExistingOutputIsReplaced)
{
    folder.writeWav ("main.wav", noise (2, 4800));
    folder.writeWav ("sc.wav", silence (2, 4800));
    folder.file ("out.aiff").replaceWithText ("previous render");

    const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.aiff" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;

    const auto rendered = folder.readWav ("out.aiff");
    EXPECT_EQ (rendered.getNumSamples(), 4800);
    EXPECT_EQ (countOf (folder.listing(), "\n"), 2) << folder.listing(); // three files, no temporary left behind
}

TEST_F (RenderToolTest, HelpExplainsEveryOption)
{
    const auto outcome = folder.run ({ "--help" });
    EXPECT_EQ (outcome.exitCode, 0);
    for (auto option : { "--main", "--sidechain", "-o", "--preset", "--set", "--tempo", "--block", "--report", "--plot",
                         "--no-latency-compensation", "Example" })
        EXPECT_TRUE (contains (outcome.out, option)) << option;
}
} // namespace Quorvane
