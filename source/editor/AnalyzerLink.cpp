#include "editor/AnalyzerLink.h"

#include "displays/SpectrumAnalyzer.h"
#include "processor/QuorvaneAudioProcessor.h"

namespace Quorvane
{
void linkAnalyzer (SpectrumAnalyzer& analyzer, QuorvaneAudioProcessor& processor)
{
    analyzer.setAnalyzerFeeds (&processor.getDisplayFeeds());
    analyzer.setParameterTree (&processor.apvts);
    analyzer.onFFTOrderChanged = [&processor] (int order) { processor.setDisplayFFTOrder (order); };
    analyzer.getFilterControls().showFFTOrder (processor.getDisplayFFTOrder());
    analyzer.getFilterControls().onListenChanged = [&processor] (bool on) { processor.setSidechainListen (on); };
    analyzer.getFilterControls().setListening (processor.isSidechainListening());
}
} // namespace Quorvane
