#include "RenderJob.h"

#include "processor/QuorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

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

        juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& buffer, double rate = kRate,
                             int bitsPerSample = 32) const
        {
            const auto target = file (name);
            target.deleteFile();
            auto stream = std::make_unique<juce::FileOutputStream> (target);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bitsPerSample, {}, 0));
            EXPECT_NE (writer, nullptr);
            stream.release();
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            return target;
        }

        juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes) const
        {
            const auto target = file (name);
            target.replaceWithData (bytes.getData(), bytes.getSize());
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

    // Damaged files, byte by byte: a header that claims more sound than follows it, as a recording
    // cut off before its header was finished or a hostile file has it.

    // 32-bit float at kRate. RIFF keeps the claim in the data chunk, RF64 in its ds64 chunk.
    juce::MemoryBlock lyingWav (const juce::AudioBuffer<float>& frames, juce::uint64 claimedDataBytes, bool rf64 = false)
    {
        const auto channels = frames.getNumChannels();
        const auto claimedRiffBytes = 4 + (rf64 ? 36 : 0) + 24 + 8 + claimedDataBytes;
        juce::MemoryOutputStream bytes;
        bytes.write (rf64 ? "RF64" : "RIFF", 4);
        bytes.writeInt (rf64 ? -1 : (int) (juce::uint32) std::min<juce::uint64> (claimedRiffBytes, 0xffffffffu));
        bytes.write ("WAVE", 4);
        if (rf64)
        {
            bytes.write ("ds64", 4);
            bytes.writeInt (28);
            bytes.writeInt64 ((juce::int64) claimedRiffBytes);
            bytes.writeInt64 ((juce::int64) claimedDataBytes);
            bytes.writeInt64 ((juce::int64) claimedDataBytes / (4 * channels));
            bytes.writeInt (0);
        }
        bytes.write ("fmt ", 4);
        bytes.writeInt (16);
        bytes.writeShort (3); // IEEE float
        bytes.writeShort ((short) channels);
        bytes.writeInt ((int) kRate);
        bytes.writeInt ((int) kRate * 4 * channels);
        bytes.writeShort ((short) (4 * channels));
        bytes.writeShort (32);
        bytes.write ("data", 4);
        bytes.writeInt (rf64 ? -1 : (int) (juce::uint32) claimedDataBytes);
        for (int i = 0; i < frames.getNumSamples(); ++i)
            for (int channel = 0; channel < channels; ++channel)
                bytes.writeFloat (frames.getSample (channel, i));
        return bytes.getMemoryBlock();
    }

    // Big-endian PCM at kRate (16-bit samples) whose COMM chunk claims claimedFrames and whose SSND chunk claims
    // claimedSoundBytes, followed by the given frames and trailingBytes more (a frame cut in two).
    // soundFirst puts SSND before COMM, where the reader takes COMM's claim alone (and reaches
    // COMM only when SSND's claim is true).
    juce::MemoryBlock lyingAiff (const juce::AudioBuffer<float>& frames, int bitsPerSample, juce::uint32 claimedFrames,
                                 juce::uint32 claimedSoundBytes, int trailingBytes = 0, bool soundFirst = false)
    {
        const auto channels = frames.getNumChannels();
        juce::MemoryOutputStream common;
        common.write ("COMM", 4);
        common.writeIntBigEndian (18);
        common.writeShortBigEndian ((short) channels);
        common.writeIntBigEndian ((int) claimedFrames);
        common.writeShortBigEndian ((short) bitsPerSample);
        const unsigned char rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // 80-bit extended 48000
        common.write (rate48k, sizeof (rate48k));

        juce::MemoryOutputStream sound;
        sound.write ("SSND", 4);
        sound.writeIntBigEndian ((int) claimedSoundBytes);
        sound.writeIntBigEndian (0); // offset
        sound.writeIntBigEndian (0); // block size
        jassert (bitsPerSample == 16 || frames.getNumSamples() == 0); // other sizes only as bare headers
        for (int i = 0; i < frames.getNumSamples(); ++i)
            for (int channel = 0; channel < channels; ++channel)
                sound.writeShortBigEndian ((short) std::lround (frames.getSample (channel, i) * 32768.0f));
        for (int i = 0; i < trailingBytes; ++i)
            sound.writeByte (0x11);

        juce::MemoryOutputStream bytes;
        bytes.write ("FORM", 4);
        bytes.writeIntBigEndian (0x7fffffff);
        bytes.write ("AIFF", 4);
        bytes << (soundFirst ? sound.getMemoryBlock() : common.getMemoryBlock());
        bytes << (soundFirst ? common.getMemoryBlock() : sound.getMemoryBlock());
        return bytes.getMemoryBlock();
    }

    // Whole 16-bit steps, so that they survive any of the fixtures' sample formats exactly.
    juce::AudioBuffer<float> steps (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, (float) (1000 * (i + 1) * (channel == 0 ? 1 : -1)) / 32768.0f);
        return buffer;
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
        { "MainHeaderWithoutItsSamples",
          [] (const RenderFolder& f)
          {
              f.writeBytes ("main.wav", lyingWav (silence (2, 0), 4800 * 8));
              f.writeWav ("sc.wav", silence (2, 480));
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav" };
          },
          1, { "MAIN", "is cut short: its header claims 4800 frames", "holds 0", "holds no samples" } },
        // A frame of zero bytes (a division by zero in the reader) and frames larger than the
        // reader's buffer (a read that never ends): sample sizes the readers cannot decode.
        { "AiffWithFourBitSamples",
          [] (const RenderFolder& f)
          {
              f.writeBytes ("main.aiff", lyingAiff (silence (1, 0), 4, 4800, 8 + 64, 64, true));
              f.writeWav ("sc.wav", silence (2, 480));
              return juce::StringArray { "--main", "main.aiff", "--sidechain", "sc.wav", "-o", "out.wav" };
          },
          1, { "cannot read MAIN", "main.aiff", "4-bit samples" } },
        { "AiffWithFramesOf8000Bytes",
          [] (const RenderFolder& f)
          {
              f.writeWav ("main.wav", silence (2, 480));
              f.writeBytes ("sc.aiff", lyingAiff (silence (2, 0), 32000, 10, 80000, 16));
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.aiff", "-o", "out.wav" };
          },
          1, { "cannot read SC", "sc.aiff", "32000-bit samples" } },
        { "UnknownParameter",
          [] (const RenderFolder& f) { return withPair (f, { "--set", "input0_nonsense=3" }); },
          1, { "unknown parameter ID 'input0_nonsense'", "outputGain", "input0_attackTime", "input0_lpSlope" } },
        { "ValueThatIsNoNumber",
          [] (const RenderFolder& f) { return withPair (f, { "--set", "input0_attackTime=fast" }); },
          1, { "input0_attackTime expects a number", "fast" } },
        // Numbers are read whole, as decimals in the C locale, whatever the locale.
        { "ValueInHexadecimal",
          [] (const RenderFolder& f) { return withPair (f, { "--set", "input0_attackTime=0x5" }); },
          1, { "input0_attackTime expects a number", "0x5" } },
        { "ValueWithADecimalComma",
          [] (const RenderFolder& f) { return withPair (f, { "--set", "input0_attackTime=2,5" }); },
          1, { "input0_attackTime expects a number", "2,5" } },
        { "ValueBeyondEveryDouble",
          [] (const RenderFolder& f) { return withPair (f, { "--set", "input0_attackTime=1e400" }); },
          1, { "input0_attackTime expects a number", "1e400" } },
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
        { "BlockSizeInHexadecimal",
          [] (const RenderFolder& f) { return withPair (f, { "--block", "0x200" }); },
          2, { "--block expects a whole number" } },
        { "TempoWithAUnit",
          [] (const RenderFolder& f) { return withPair (f, { "--tempo", "120bpm" }); },
          2, { "--tempo expects beats per minute" } },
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

// Values far beyond the float range are limited to the parameter's range before they become
// floats, and said so; a choice takes its last item.
TEST_F (RenderToolTest, ValuesBeyondTheFloatRangeAreClamped)
{
    folder.writeWav ("main.wav", noise (2, 4800));
    folder.writeWav ("sc.wav", silence (2, 4800));

    const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav", "--set",
                                       "input0_attackTime=1e300", "--set", "input0_releaseShape=-1e300", "--set",
                                       "outputGain=+1.5e0" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;

    EXPECT_EQ (countOf (outcome.err, "input0_attackTime=1e300 is outside 0 to 10 ms; clamped to 10"), 1) << outcome.err;
    EXPECT_EQ (countOf (outcome.err, "input0_releaseShape=-1e300 is outside 0 to 5; clamped to 0"), 1) << outcome.err;
    EXPECT_EQ (countOf (outcome.err, "outputGain"), 0) << outcome.err;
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

//==============================================================================
// A header is believed only as far as the file bears it out: the frames the file holds are
// rendered, the rest is named in a warning, and the output is no longer than what was there.

struct CutShortInput
{
    const char* name;
    std::function<juce::StringArray (const RenderFolder&)> prepare;
    int renderedFrames; // the main's frames that the file holds; its first ones are steps()
    std::vector<std::string> messageFragments;
};

void PrintTo (const CutShortInput& input, std::ostream* os) { *os << input.name; }

class RenderToolCutShortInput : public testing::TestWithParam<CutShortInput>
{
};

TEST_P (RenderToolCutShortInput, RendersWhatTheFileHoldsAndSaysWhatIsMissing)
{
    const auto& input = GetParam();
    RenderFolder folder;
    const auto outcome = folder.run (input.prepare (folder));

    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    for (const auto& fragment : input.messageFragments)
        EXPECT_TRUE (contains (outcome.err, fragment)) << "missing \"" << fragment << "\" in: " << outcome.err;
    EXPECT_EQ (countOf (outcome.err, "is cut short"), 1) << outcome.err;

    // A few hundred bytes of header at most besides the frames (stereo 32-bit float).
    EXPECT_LT (folder.file ("out.wav").getSize(), 512 + 8 * input.renderedFrames);
    const auto rendered = folder.readWav ("out.wav");
    ASSERT_EQ (rendered.getNumSamples(), input.renderedFrames);

    // The sidechains are silent, so the frames come out as they went in.
    EXPECT_LT (maxDifference (rendered, 0, steps (2, input.renderedFrames), 0, input.renderedFrames), 1.0e-6f);
}

namespace
{
    // A damaged main with a silent, sound sidechain of the frames it really holds.
    juce::StringArray withCutShortMain (const RenderFolder& folder, const juce::String& name, const juce::MemoryBlock& bytes)
    {
        folder.writeBytes (name, bytes);
        folder.writeWav ("sc.wav", silence (2, 8));
        return { "--main", name, "--sidechain", "sc.wav", "-o", "out.wav" };
    }

    const CutShortInput cutShortInputs[] = {
        { "WavOf108BytesClaimingFourGigabytes",
          [] (const RenderFolder& f)
          {
              const auto bytes = lyingWav (steps (2, 8), 0xfffffff0u);
              EXPECT_EQ (bytes.getSize(), 108u);
              return withCutShortMain (f, "main.wav", bytes);
          },
          8, { "MAIN '", "main.wav' is cut short: its header claims 536870910 frames (11184.811 s) but the file holds 8",
               "the 536870902 missing frames" } },
        { "Rf64ClaimingATerabyte",
          [] (const RenderFolder& f) { return withCutShortMain (f, "main.wav", lyingWav (steps (2, 8), 1ull << 40, true)); },
          8, { "MAIN '", "claims 137438953472 frames", "holds 8" } },
        { "AiffWithItsLastFrameCutInTwo",
          [] (const RenderFolder& f)
          { return withCutShortMain (f, "main.aiff", lyingAiff (steps (2, 8), 16, 0x7fffffffu, 0x7ffffff0u, 2)); },
          8, { "MAIN '", "main.aiff' is cut short: its header claims 536870908 frames", "holds 8" } },
        { "SidechainClaimingFourGigabytes",
          [] (const RenderFolder& f)
          {
              f.writeWav ("main.wav", steps (2, 480));
              f.writeBytes ("sc.wav", lyingWav (silence (2, 8), 0xfffffff0u));
              return juce::StringArray { "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav" };
          },
          480, { "SC '", "sc.wav' is cut short", "holds 8", "SC is shorter than MAIN", "padded with silence" } },
    };
} // namespace

INSTANTIATE_TEST_SUITE_P (Cases, RenderToolCutShortInput, testing::ValuesIn (cutShortInputs),
                          [] (const testing::TestParamInfo<CutShortInput>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
// NaN and infinity are the processor's business, as in a host; the tool counts them per file.

TEST_F (RenderToolTest, NonFiniteSamplesAreCountedPerFileAndRenderedAsTheProcessorDoes)
{
    constexpr int length = 4800;
    constexpr int block = 64;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();

    auto main = noise (2, length);
    main.setSample (0, 100, nan);
    main.setSample (1, 100, nan);
    main.setSample (0, 2000, infinity);
    main.setSample (1, 3000, -infinity);
    auto sidechain = burst (length, 1000, 480);
    sidechain.setSample (1, 4000, nan);
    folder.writeWav ("main.wav", main);
    folder.writeWav ("sc.wav", sidechain);

    const auto outcome = folder.run ({ "--main", "main.wav", "--sidechain", "sc.wav", "-o", "out.wav", "--block",
                                       juce::String (block), "--report", "out.csv", "--plot", "out.png" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE (contains (outcome.err, "MAIN '" + folder.file ("main.wav").getFullPathName().toStdString()
                                            + "' holds 4 non-finite samples (2 NaN, 2 infinite), the first at frame 100"))
        << outcome.err;
    EXPECT_TRUE (contains (outcome.err, "SC '" + folder.file ("sc.wav").getFullPathName().toStdString()
                                            + "' holds 1 non-finite sample (1 NaN, 0 infinite), the first at frame 4000"))
        << outcome.err;
    EXPECT_EQ (countOf (outcome.err, "warning:"), 2) << outcome.err;

    // The same blocks through the processor as a host hands them over.
    QuorvaneAudioProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout()));
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (kRate, block);
    processor.prepareToPlay (kRate, block);
    juce::AudioBuffer<float> expected (2, length);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += block)
    {
        const auto numSamples = std::min (block, length - start);
        juce::AudioBuffer<float> buffer (4, numSamples);
        for (int channel = 0; channel < 2; ++channel)
        {
            buffer.copyFrom (channel, 0, main, channel, start, numSamples);
            buffer.copyFrom (channel + 2, 0, sidechain, channel, start, numSamples);
        }
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            expected.copyFrom (channel, start, buffer, channel, 0, numSamples);
    }

    const auto rendered = folder.readWav ("out.wav");
    ASSERT_EQ (rendered.getNumSamples(), length);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
        {
            const auto got = rendered.getSample (channel, i);
            const auto want = expected.getSample (channel, i);
            ASSERT_TRUE (std::isnan (got) ? std::isnan (want) : got == want) << channel << " " << i << ": " << got << " against " << want;
        }
}

//==============================================================================
// A render stopped by a signal removes its unfinished output, says so on one line and ends by
// that signal, so that a calling script stops too. It runs the real program, which is the only
// place where the handlers are installed.

#if ! JUCE_WINDOWS
struct Interruption
{
    const char* name;
    int signal;
    bool outputExisted;
    const char* message;
};

void PrintTo (const Interruption& interruption, std::ostream* os) { *os << interruption.name; }

class RenderToolInterruption : public testing::TestWithParam<Interruption>
{
};

TEST_P (RenderToolInterruption, RemovesTheUnfinishedOutputAndEndsByTheSignal)
{
    const auto& interruption = GetParam();
    RenderFolder folder;
    RenderFolder logs; // kept apart so that the render folder can be compared as a whole

    // Four million frames rendered one per block take seconds in any build: the render is still
    // running when the signal arrives. 16-bit mono keeps the file at 8 MB; as its own sidechain it
    // ducks nothing and draws no warning.
    const auto main = folder.writeWav ("main.wav", silence (1, 4 * 1000 * 1000), kRate, 16);
    const auto output = folder.file ("out.wav");
    if (interruption.outputExisted)
        output.replaceWithText ("previous render");
    const auto before = folder.listing();

    const std::string program = QUORVANE_RENDER_EXECUTABLE;
    const std::string mainPath = main.getFullPathName().toStdString();
    const std::string outputPath = output.getFullPathName().toStdString();
    const std::string errPath = logs.file ("stderr.txt").getFullPathName().toStdString();
    const std::string outPath = logs.file ("stdout.txt").getFullPathName().toStdString();
    std::vector<std::string> args { program, "--main", mainPath, "--sidechain", mainPath, "-o", outputPath, "--block", "1" };
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back (arg.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const auto spawned = posix_spawn (&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ASSERT_EQ (spawned, 0) << program;

    // Waits for the child to end within the given time; kills it if it does not.
    auto waitForChild = [child] (std::chrono::seconds limit, int& status)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (waitpid (child, &status, WNOHANG) == child)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        kill (child, SIGKILL);
        waitpid (child, &status, 0);
        return false;
    };

    // The hidden temporary appears once the render loop is about to run.
    bool rendering = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (! rendering && std::chrono::steady_clock::now() < deadline && waitpid (child, &status, WNOHANG) == 0)
    {
        rendering = ! folder.folder.findChildFiles (juce::File::findFiles, false, ".out_temp*").isEmpty();
        if (! rendering)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    if (! rendering)
    {
        waitForChild (std::chrono::seconds (0), status);
        FAIL() << "the render never started or ended before it could be interrupted: "
               << juce::File (errPath).loadFileAsString().toStdString();
    }

    ASSERT_EQ (kill (child, interruption.signal), 0);
    ASSERT_TRUE (waitForChild (std::chrono::seconds (60), status)) << "the render did not stop";

    const auto err = juce::File (errPath).loadFileAsString().toStdString();
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == interruption.signal) << "status " << status << ": " << err;
    EXPECT_EQ (countOf (err, "\n") - countOf (err, "JUCE v"), 1) << err; // a debug build's banner aside
    EXPECT_TRUE (contains (err, interruption.message)) << err;
    EXPECT_TRUE (contains (err, interruption.outputExisted ? "' is unchanged" : "nothing was written")) << err;
    EXPECT_TRUE (juce::File (outPath).loadFileAsString().isEmpty());
    EXPECT_EQ (folder.listing(), before);
    if (interruption.outputExisted)
    {
        EXPECT_EQ (output.loadFileAsString(), "previous render");
    }
}

const Interruption interruptions[] = {
    { "CtrlCWithoutAnEarlierOutput", SIGINT, false,
      "interrupted by SIGINT: the render stopped and its unfinished files were removed; " },
    { "TerminatedOverAnEarlierOutput", SIGTERM, true,
      "interrupted by SIGTERM: the render stopped and its unfinished files were removed; OUT '" },
    { "HungUpOverAnEarlierOutput", SIGHUP, true, "interrupted by SIGHUP: " },
};

INSTANTIATE_TEST_SUITE_P (Signals, RenderToolInterruption, testing::ValuesIn (interruptions),
                          [] (const testing::TestParamInfo<Interruption>& caseInfo) { return std::string (caseInfo.param.name); });
#endif

TEST_F (RenderToolTest, HelpExplainsEveryOption)
{
    const auto outcome = folder.run ({ "--help" });
    EXPECT_EQ (outcome.exitCode, 0);
    for (auto option : { "--main", "--sidechain", "-o", "--preset", "--set", "--tempo", "--block", "--report", "--plot",
                         "--no-latency-compensation", "Example" })
        EXPECT_TRUE (contains (outcome.out, option)) << option;
}
} // namespace Quorvane
