#include "AnalyzerTestSupport.h"

#include "../support/Snapshots.h"
#include "displays/Palette.h"

using namespace AnalyzerTestSupport;
using Quorvane::SpectrumAnalyzer;
using DragTarget = Quorvane::SpectrumAnalyzer::DragTarget;
namespace Palette = Quorvane::Palette;

namespace
{
float lineX (float frequency)
{
    return SpectrumAnalyzer::frequencyToX (frequency, (float) analyzerWidth);
}

// The first row below the top strip where column x shows the accent, or -1.
int firstAccentRow (const juce::Image& image, int x)
{
    for (int y = 40; y < image.getHeight(); ++y)
        if (isAccentLike (image.getPixelAt (x, y)))
            return y;
    return -1;
}

// The analyzer linked to a processor, with the filters set through their parameters and the view
// brought up to date (mirrored and painted once, as the timer and the paint would).
class FilterControls : public LiveAnalyzer
{
protected:
    void SetUp() override
    {
        LiveAnalyzer::SetUp();
        processor.addListener (&host);
    }

    void TearDown() override
    {
        processor.removeListener (&host);
        LiveAnalyzer::TearDown();
    }

    void setFilters (bool hpOn, float hpHz, bool lpOn, float lpHz)
    {
        set ("input0_hpEnabled", hpOn ? 1.0f : 0.0f);
        set ("input0_hpFreq", hpHz);
        set ("input0_lpEnabled", lpOn ? 1.0f : 0.0f);
        set ("input0_lpFreq", lpHz);
        refresh();
        host.changes.clear();
    }

    juce::Image refresh()
    {
        view.timerCallback();
        return view.createComponentSnapshot (view.getLocalBounds());
    }

    void press (juce::Point<float> position, int clicks = 1)
    {
        view.getFilterControls().mouseDown (mouseEvent (view.getFilterControls(), position, now, clicks));
    }

    void drag (juce::Point<float> position) { view.getFilterControls().mouseDrag (mouseEvent (view.getFilterControls(), position, now)); }
    void release (juce::Point<float> position) { view.getFilterControls().mouseUp (mouseEvent (view.getFilterControls(), position, now)); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    HostNotifications host;
    juce::Time now { 1'000'000 };
};

//==============================================================================
struct TextCase
{
    bool highPass;
    const char* text;
    float expectedHz; // 0: unchanged
};

std::ostream& operator<< (std::ostream& out, const TextCase& c)
{
    return out << (c.highPass ? "high-pass \"" : "low-pass \"") << c.text << "\"";
}

class FrequencyTextBox : public FilterControls, public testing::WithParamInterface<TextCase>
{
};

TEST_P (FrequencyTextBox, TypedTextSetsTheClampedFrequencyOrNothing)
{
    const auto c = GetParam();
    setFilters (true, 100.0f, true, 10000.0f);
    const auto id = c.highPass ? "input0_hpFreq" : "input0_lpFreq";
    const auto before = value (id);

    view.getFilterControls().showFrequencyEditor (c.highPass);
    auto* box = view.getFilterControls().getFrequencyEditor();
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (box->isVisible());
    box->setText (c.text, false);
    view.getFilterControls().commitFrequencyEditor();

    EXPECT_FALSE (box->isVisible());
    if (c.expectedHz > 0.0f)
    {
        EXPECT_NEAR (value (id), c.expectedHz, 0.5f) << c.text;
        EXPECT_TRUE (host.sawChangeOf (parameter (id))) << "written through the host notification path";
    }
    else
    {
        EXPECT_EQ (value (id), before) << c.text;
        EXPECT_TRUE (host.changes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P (AnalyzerFilterControls, FrequencyTextBox,
                          testing::Values (TextCase { false, "2.5k", 2500.0f }, TextCase { false, "1.5kHz", 20.0f },
                                           TextCase { false, "k", 0.0f }, TextCase { true, " 800 ", 800.0f },
                                           TextCase { true, "5000", 2000.0f }, TextCase { false, "30k", 20000.0f },
                                           TextCase { false, "abc", 0.0f }, TextCase { false, "-50", 0.0f },
                                           TextCase { true, "1.2K", 1200.0f }, TextCase { false, "0.5", 20.0f },
                                           TextCase { true, "", 0.0f }));

TEST_F (FilterControls, TheTextBoxOpensOverTheLabelWithTheCurrentFrequency)
{
    const struct
    {
        bool highPass;
        float hz;
        const char* text;
    } cases[] = { { true, 100.0f, "100" }, { true, 1500.0f, "1.50k" }, { false, 10000.0f, "10.00k" }, { false, 999.0f, "999" } };

    for (const auto& c : cases)
    {
        setFilters (true, c.highPass ? c.hz : 100.0f, true, c.highPass ? 10000.0f : c.hz);
        const auto x = lineX (c.hz);
        const juce::Rectangle<int> label { juce::roundToInt (c.highPass ? x + 8.0f : x - 38.0f), 8, 30, 14 };
        EXPECT_EQ (c.highPass ? view.getFilterControls().getHighPassLabelArea() : view.getFilterControls().getLowPassLabelArea(), label) << c.text;

        // A click on the label opens the box; a click elsewhere commits and closes it.
        press (label.getCentre().toFloat());
        release (label.getCentre().toFloat());
        auto* box = view.getFilterControls().getFrequencyEditor();
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (box->isVisible()) << c.text;
        EXPECT_EQ (box->getText(), c.text);
        EXPECT_EQ (box->getBounds(), label.withTrimmedLeft (-10).withTrimmedTop (-4).withWidth (50).withHeight (22)) << c.text;

        box->setText ("1k", false);
        press ({ 400.0f, 300.0f });
        EXPECT_FALSE (box->isVisible());
        EXPECT_NEAR (value (c.highPass ? "input0_hpFreq" : "input0_lpFreq"), 1000.0f, 0.5f);
    }
}

TEST_F (FilterControls, ReturnAndFocusLossBothCommitTheTypedFrequency)
{
    setFilters (true, 100.0f, true, 10000.0f);

    view.getFilterControls().showFrequencyEditor (false);
    auto* box = view.getFilterControls().getFrequencyEditor();
    ASSERT_NE (box, nullptr);
    box->setText ("2.5k", false);
    EXPECT_TRUE (box->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The text box hands the return key and the focus loss on through the message queue.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (box->isVisible());
    EXPECT_NEAR (value ("input0_lpFreq"), 2500.0f, 0.5f);

    refresh();
    view.getFilterControls().showFrequencyEditor (true);
    EXPECT_EQ (box, view.getFilterControls().getFrequencyEditor()) << "the box is made once and reused";
    box->setText ("300", false);
    box->focusLost (juce::Component::focusChangedByMouseClick);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (box->isVisible());
    EXPECT_NEAR (value ("input0_hpFreq"), 300.0f, 0.5f);
}

//==============================================================================
struct DragCase
{
    bool highPass;
    float toX;
    float expectedHz;
};

std::ostream& operator<< (std::ostream& out, const DragCase& c)
{
    return out << (c.highPass ? "high-pass to x " : "low-pass to x ") << c.toX;
}

class FilterLineDrag : public FilterControls, public testing::WithParamInterface<DragCase>
{
};

TEST_P (FilterLineDrag, MovesTheFrequencyAlongTheLogAxisWithinItsRange)
{
    const auto c = GetParam();
    setFilters (true, 100.0f, true, 10000.0f);
    const auto id = c.highPass ? "input0_hpFreq" : "input0_lpFreq";

    const juce::Point<float> grab { lineX (c.highPass ? 100.0f : 10000.0f), 100.0f };
    press (grab);
    EXPECT_EQ (view.getFilterControls().getDragTarget(), c.highPass ? DragTarget::highPass : DragTarget::lowPass);
    drag ({ c.toX, 120.0f });
    EXPECT_NEAR (value (id), c.expectedHz, 1.0f) << c.toX;
    EXPECT_TRUE (host.sawChangeOf (parameter (id)));
    EXPECT_FALSE (host.sawChangeOf (parameter (c.highPass ? "input0_lpFreq" : "input0_hpFreq")));

    release ({ c.toX, 120.0f });
    EXPECT_EQ (view.getFilterControls().getDragTarget(), DragTarget::none);
    const auto settled = value (id);
    drag ({ grab.x, 120.0f });
    EXPECT_EQ (value (id), settled) << "no drag after the release";
}

INSTANTIATE_TEST_SUITE_P (AnalyzerFilterControls, FilterLineDrag,
                          testing::Values (DragCase { true, lineX (500.0f), 500.0f },
                                           // The middle of the axis is the geometric middle of 20 Hz and 20 kHz.
                                           DragCase { true, analyzerWidth / 2.0f, 632.46f },
                                           DragCase { true, lineX (5000.0f), 2000.0f }, DragCase { true, -10.0f, 20.0f },
                                           DragCase { false, analyzerWidth / 2.0f, 632.46f },
                                           DragCase { false, analyzerWidth + 50.0f, 20000.0f },
                                           DragCase { false, lineX (2500.0f), 2500.0f }));

//==============================================================================
struct PressCase
{
    bool highPass;
    int pressMs;
    bool rightButton;
    bool toggles;
};

std::ostream& operator<< (std::ostream& out, const PressCase& c)
{
    return out << (c.highPass ? "high-pass " : "low-pass ") << (c.rightButton ? "right " : "left ") << c.pressMs << " ms";
}

class CornerButton : public FilterControls, public testing::WithParamInterface<PressCase>
{
};

TEST_P (CornerButton, AShortPressTogglesTheFilterOnRelease)
{
    const auto c = GetParam();
    setFilters (false, 100.0f, false, 10000.0f);
    const auto id = c.highPass ? "input0_hpEnabled" : "input0_lpEnabled";
    const auto centre = (c.highPass ? view.getFilterControls().getHighPassButtonArea() : view.getFilterControls().getLowPassButtonArea()).getCentre().toFloat();

    for (const auto expectedOn : { true, false })
    {
        view.getFilterControls().mouseDown (mouseEvent (view.getFilterControls(), centre, now, 1, c.rightButton));
        EXPECT_EQ (value (id), expectedOn ? 0.0f : 1.0f) << "nothing happens on the press";
        now += juce::RelativeTime::milliseconds (c.pressMs);
        view.getFilterControls().mouseUp (mouseEvent (view.getFilterControls(), centre, now, 1, c.rightButton));

        if (! c.toggles)
        {
            EXPECT_EQ (value (id), 0.0f) << c.pressMs << " ms";
            EXPECT_TRUE (host.changes.empty());
            break;
        }

        EXPECT_EQ (value (id), expectedOn ? 1.0f : 0.0f) << c.pressMs << " ms";
        EXPECT_TRUE (host.sawChangeOf (parameter (id)));
        refresh();
        now += juce::RelativeTime::seconds (1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (AnalyzerFilterControls, CornerButton,
                          testing::Values (PressCase { true, 100, false, true }, PressCase { true, 400, false, false },
                                           PressCase { false, 299, false, true }, PressCase { false, 300, false, false },
                                           PressCase { true, 50, true, false }, PressCase { false, 0, true, false }));

//==============================================================================
TEST_F (FilterControls, APressPicksTheFilterItIsNearOrTheOneOfItsHalfInTheTopStrip)
{
    const auto hpX = lineX (100.0f);
    const auto lpX = lineX (10000.0f);
    const auto w = (float) analyzerWidth;
    const auto h = (float) analyzerHeight;

    const struct
    {
        const char* name;
        bool hpOn, lpOn;
        juce::Point<float> at;
        int clicks;
        DragTarget target;
        bool opensTextBox;
    } cases[] = {
        { "60 px to the left of the high-pass line (its cut side)", true, false, { hpX - 60.0f, 100.0f }, 1, DragTarget::highPass, false },
        { "60 px to the right of the high-pass line", true, false, { hpX + 60.0f, 100.0f }, 1, DragTarget::none, false },
        { "29 px to the right of the high-pass line", true, false, { hpX + 29.0f, 100.0f }, 1, DragTarget::highPass, false },
        { "60 px to the right of the low-pass line (its cut side)", false, true, { lpX + 60.0f, 100.0f }, 1, DragTarget::lowPass, false },
        { "top strip, left half, only low-pass on", false, true, { w / 4.0f, 20.0f }, 1, DragTarget::lowPass, false },
        { "below the top strip, left half, only low-pass on", false, true, { w / 4.0f, 100.0f }, 1, DragTarget::none, false },
        { "top strip, right half, both on", true, true, { w * 0.75f, 20.0f }, 1, DragTarget::lowPass, false },
        { "top strip, far left, both on", true, true, { 120.0f, 20.0f }, 1, DragTarget::highPass, false },
        { "top strip, right half, only high-pass on", true, false, { w * 0.75f, 20.0f }, 1, DragTarget::highPass, false },
        { "lower half on the high-pass line", true, true, { hpX, h * 0.75f }, 1, DragTarget::none, false },
        { "double-click on the high-pass line", true, false, { hpX, 100.0f }, 2, DragTarget::none, true },
        { "double-click on the low-pass line", true, true, { lpX, 100.0f }, 2, DragTarget::none, true },
        { "no filter on, top strip", false, false, { w / 4.0f, 20.0f }, 1, DragTarget::none, false },
    };

    for (const auto& c : cases)
    {
        setFilters (c.hpOn, 100.0f, c.lpOn, 10000.0f);
        press (c.at, c.clicks);
        EXPECT_EQ (view.getFilterControls().getDragTarget(), c.target) << c.name;
        const auto* box = view.getFilterControls().getFrequencyEditor();
        EXPECT_EQ (box != nullptr && box->isVisible(), c.opensTextBox) << c.name;
        release (c.at);
        if (c.opensTextBox)
        {
            view.getFilterControls().getFrequencyEditor()->setText ({}, false);
            view.getFilterControls().commitFrequencyEditor();
        }
        EXPECT_TRUE (host.changes.empty()) << c.name << ": a press alone writes nothing";
    }
}

TEST_F (FilterControls, WithoutAParameterTreeTheMouseDoesNothing)
{
    SpectrumAnalyzer unlinked;
    unlinked.setAnalyzerFeeds (&processor.getDisplayFeeds());
    unlinked.setBounds (0, 0, analyzerWidth, analyzerHeight);
    unlinked.timerCallback();

    const auto centre = unlinked.getFilterControls().getHighPassButtonArea().getCentre().toFloat();
    unlinked.getFilterControls().mouseDown (mouseEvent (unlinked.getFilterControls(), centre, now));
    unlinked.getFilterControls().mouseUp (mouseEvent (unlinked.getFilterControls(), centre, now));
    unlinked.getFilterControls().mouseDown (mouseEvent (unlinked.getFilterControls(), { 120.0f, 20.0f }, now));
    unlinked.getFilterControls().mouseDrag (mouseEvent (unlinked.getFilterControls(), { 300.0f, 20.0f }, now));

    EXPECT_EQ (unlinked.getFilterControls().getDragTarget(), DragTarget::none);
    EXPECT_TRUE (host.changes.empty());
    EXPECT_EQ (value ("input0_hpEnabled"), 0.0f);
}

TEST_F (FilterControls, HoverSetsTheCursorAndTheTooltip)
{
    setFilters (true, 100.0f, true, 10000.0f);
    const struct
    {
        juce::Point<float> at;
        const char* tooltip;
        juce::MouseCursor::StandardCursorType cursor;
    } cases[] = {
        { view.getFilterControls().getHighPassButtonArea().getCentre().toFloat(), "High-Pass Filter: Click to toggle.", juce::MouseCursor::PointingHandCursor },
        { view.getFilterControls().getLowPassButtonArea().getCentre().toFloat(), "Low-Pass Filter: Click to toggle.", juce::MouseCursor::PointingHandCursor },
        { { lineX (100.0f) + 20.0f, 100.0f }, "HP Filter: Drag to adjust frequency. Double-click to type value.", juce::MouseCursor::LeftRightResizeCursor },
        { { lineX (10000.0f) - 20.0f, 100.0f }, "LP Filter: Drag to adjust frequency. Double-click to type value.", juce::MouseCursor::LeftRightResizeCursor },
        { { lineX (100.0f), 250.0f }, "Spectrum Analyzer", juce::MouseCursor::NormalCursor },
        { { lineX (1000.0f), 100.0f }, "Spectrum Analyzer", juce::MouseCursor::NormalCursor },
    };

    for (const auto& c : cases)
    {
        view.getFilterControls().mouseMove (mouseEvent (view.getFilterControls(), c.at, now));
        EXPECT_EQ (view.getFilterControls().getTooltip(), c.tooltip);
        EXPECT_TRUE (view.getFilterControls().getMouseCursor() == juce::MouseCursor (c.cursor)) << c.tooltip;
    }
}

TEST_F (FilterControls, SlopeBoxesFollowAndSetTheSlopeParameters)
{
    auto& hp = view.getFilterControls().getHighPassSlopeBox();
    auto& lp = view.getFilterControls().getLowPassSlopeBox();
    for (auto* box : { &hp, &lp })
    {
        ASSERT_EQ (box->getNumItems(), 3);
        EXPECT_EQ (box->getItemText (0), "12");
        EXPECT_EQ (box->getItemText (2), "48");
        EXPECT_EQ (box->getItemId (2), 3);
        EXPECT_EQ (box->getJustificationType().getFlags(), juce::Justification::centred);
    }
    EXPECT_EQ (hp.getTooltip(), "HP Filter Slope (dB/oct)");
    EXPECT_EQ (lp.getTooltip(), "LP Filter Slope (dB/oct)");

    hp.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (value ("input0_hpSlope"), 2.0f);
    EXPECT_TRUE (host.sawChangeOf (parameter ("input0_hpSlope")));

    set ("input0_lpSlope", 1.0f);
    EXPECT_EQ (lp.getSelectedId(), 2);

    // The drawn response follows the slope once mirrored: 48 dB/oct cuts far deeper an octave down.
    setFilters (true, 400.0f, false, 10000.0f);
    const auto steep = firstAccentRow (refresh(), (int) lineX (200.0f));
    hp.setSelectedId (1, juce::sendNotificationSync);
    const auto gentle = firstAccentRow (refresh(), (int) lineX (200.0f));
    EXPECT_GT (steep, gentle + 50);
}

TEST (AnalyzerFilterControlsLayout, ChildrenAndButtonsSitWhereTheyArePlaced)
{
    for (const auto width : { 732, 500, 1098 })
    {
        SpectrumAnalyzer view;
        view.setBounds (0, 0, width, 300);
        EXPECT_EQ (view.getFilterControls().getHighPassButtonArea(), juce::Rectangle<int> (4, 4, 24, 24));
        EXPECT_EQ (view.getFilterControls().getLowPassButtonArea(), juce::Rectangle<int> (width - 28, 4, 24, 24));
        EXPECT_EQ (view.getFilterControls().getHighPassSlopeBox().getBounds(), juce::Rectangle<int> (30, 7, 32, 18));
        EXPECT_EQ (view.getFilterControls().getLowPassSlopeBox().getBounds(), juce::Rectangle<int> (width - 62, 7, 32, 18));
        EXPECT_EQ (view.getFFTSizeBox().getBounds(), juce::Rectangle<int> ((width - 132) / 2, 7, 132, 18));
        EXPECT_TRUE (view.getFFTSizeBox().isVisible() && view.getFilterControls().getHighPassSlopeBox().isVisible() && view.getFilterControls().getLowPassSlopeBox().isVisible());
    }
}

//==============================================================================
TEST_F (FilterControls, ActiveFiltersDrawCutAreasLinesLabelsAndLitButtons)
{
    set ("input0_enabled", 0.0f); // no curtain and no sidechain layer over the probes
    set ("input0_hpSlope", 1.0f); // 24 dB/oct
    setFilters (true, 100.0f, true, 2500.0f);
    run (1.0);

    const auto image = QuorvaneTestSupport::snapshot (view, "spectrum-analyzer-filters");

    // Cut areas: black at alpha 89 over the background, left of the high-pass and right of the
    // low-pass corner; the pass band between them shows the bare background.
    const auto cut = Palette::background.overlaidWith (Palette::withAlpha (juce::Colours::black, 89));
    EXPECT_LE (colourDistance (image.getPixelAt ((int) lineX (30.0f), 60), cut), 2);
    EXPECT_LE (colourDistance (image.getPixelAt ((int) lineX (15000.0f), 60), cut), 2);
    EXPECT_LE (colourDistance (image.getPixelAt ((int) lineX (1000.0f), 60), Palette::background), 2);

    // The high-pass line crosses the 50 Hz column where its 24 dB/oct response puts it.
    const auto x50 = (int) lineX (50.0f);
    const auto rows = [&image] (int x) {
        std::vector<int> found;
        for (int y = 40; y < analyzerHeight * 3 / 4; ++y)
            if (isAccentLike (image.getPixelAt (x, y)))
                found.push_back (y);
        return found;
    }(x50);
    ASSERT_FALSE (rows.empty());
    const auto r = std::pow ((double) SpectrumAnalyzer::xToFrequency ((float) x50 + 0.5f, (float) analyzerWidth) / 100.0, 4.0);
    const auto expectedY = (1.0 - SpectrumAnalyzer::levelToUnit ((float) (20.0 * std::log10 (r / std::sqrt (1.0 + r * r))))) * analyzerHeight;
    EXPECT_NEAR ((rows.front() + rows.back()) / 2.0, expectedY, 2.5);

    // Labels: "100" right of the high-pass line, "2.5k" left of the low-pass line, on surface panels.
    const auto hpLabel = view.getFilterControls().getHighPassLabelArea();
    const auto lpLabel = view.getFilterControls().getLowPassLabelArea();
    EXPECT_EQ (hpLabel, juce::Rectangle<int> (juce::roundToInt (lineX (100.0f) + 8.0f), 8, 30, 14));
    EXPECT_EQ (lpLabel, juce::Rectangle<int> (juce::roundToInt (lineX (2500.0f) - 38.0f), 8, 30, 14));
    const auto panel = Palette::background.overlaidWith (Palette::withAlpha (Palette::surface, 178));
    EXPECT_LE (colourDistance (image.getPixelAt (hpLabel.getX() + 1, 19), panel), 3);
    auto labelText = 0;
    for (int y = hpLabel.getY(); y < hpLabel.getBottom(); ++y)
        for (int x = hpLabel.getX(); x < hpLabel.getRight(); ++x)
            labelText += isAccentLike (image.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_GT (labelText, 10);

    // Lit buttons: the icon's top stroke in the accent. Unlit, it is a dim grey.
    const auto iconTop = [] (juce::Rectangle<int> button) { return juce::Point<int> (button.getCentreX(), button.getY() + 7); };
    const auto hpIcon = iconTop (view.getFilterControls().getHighPassButtonArea());
    const auto lpIcon = iconTop (view.getFilterControls().getLowPassButtonArea());
    EXPECT_TRUE (isAccentLike (image.getPixelAt (hpIcon.x, hpIcon.y)));
    EXPECT_TRUE (isAccentLike (image.getPixelAt (lpIcon.x, lpIcon.y)));

    setFilters (false, 100.0f, false, 2500.0f);
    const auto off = QuorvaneTestSupport::snapshot (view, "spectrum-analyzer-filters-off");
    for (const auto& icon : { hpIcon, lpIcon })
    {
        const auto pixel = off.getPixelAt (icon.x, icon.y);
        EXPECT_FALSE (isAccentLike (pixel));
        EXPECT_GT (pixel.getRed(), Palette::background.getRed() + 20);
    }
    EXPECT_LE (colourDistance (off.getPixelAt ((int) lineX (30.0f), 60), Palette::background), 2) << "no cut area when off";
}
} // namespace
