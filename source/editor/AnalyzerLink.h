#pragma once

namespace Quorvane
{
class QuorvaneAudioProcessor;
class SpectrumAnalyzer;

// Message thread. Links an analyzer to a processor as the window does: the published analyzer
// data, the parameter tree (with the slope boxes' attachments), the FFT size callback and the
// size box's selection (the processor's order, clamped to 11..13), and the listen switch. The processor must outlive
// the analyzer.
void linkAnalyzer (SpectrumAnalyzer& analyzer, QuorvaneAudioProcessor& processor);
} // namespace Quorvane
