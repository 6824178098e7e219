/*
 * Tests the plug-in editor against its processor, covering several areas. These are the window's
 * size and limits, the children's layout at each offered size, the backdrop that brightens with a
 * glow level, and what its timer ticks repaint. They also include the typed pump shortcut with its
 * banner, the header controls, and the preset menu with its prompts. EditorInspector reaches the
 * editor's members and its timer callback, so tests advance the editor one tick at a time by hand.
 * EditorFixture builds on PresetFixture, so tests work in a temporary application-data folder, and
 * drives the preset box and its prompts.
 */
#include "PresetTestSupport.h"

#include "displays/PromptDialog.h"
#include "editor/BackgroundTexture.h"
#include "editor/EditorDecorations.h"
#include "editor/EditorLayout.h"
#include "editor/PresetMenu.h"
#include "editor/QuorvaneKnob.h"
#include "editor/QuorvaneAudioProcessorEditor.h"
#include "../support/ComponentSearch.h"
#include "../support/RepaintRecorder.h"
#include "../support/Snapshots.h"

#include <atomic>
#include <thread>
#include <typeinfo>

namespace Quorvane
{
// Reaches the editor's children and its timer tick, which a window only shows and runs on its own.
class EditorInspector
{
public:
    // Holds only a reference, so it must not outlive the editor it inspects.
    explicit EditorInspector (QuorvaneAudioProcessorEditor& e) : editor (e) {}

    // Runs one timer tick synchronously. Tests call it to step the glow, the banner countdown and
    // the control states.
    void tick() { editor.timerCallback(); }
    // Sends a key code of 0 with the character, as typed text arrives. The result is whether the
    // editor consumed the key.
    bool type (juce::juce_wchar character) { return editor.keyPressed (juce::KeyPress (0, 0, character), &editor); }

    juce::ComboBox& presetBox() { return editor.presetBox; }
    juce::TextButton& spectralButton() { return editor.spectralButton; }
    DiscreteStepKnob& lookaheadKnob() { return editor.lookaheadKnob; }
    juce::Slider& outputSlider() { return editor.outputSlider; }
    juce::Label& lookaheadLabel() { return editor.lookaheadLabel; }
    juce::Label& outputLabel() { return editor.outputLabel; }
    SpectralShapeEditor& shapeEditor() { return editor.shapeEditor; }
    const juce::Image& backgroundImage() const { return editor.backdrop.getTexture(); }
    const juce::String& bannerText() const { return editor.bannerText; }
    int bannerCountdown() const { return editor.bannerCountdown; }
    // Returned by reference so a test can set the glow level the next tick starts from.
    float& glow() { return editor.glow; }
    // The glow as the timer leaves it, without the timer's smoothing.
    void showGlow (float level)
    {
        editor.glow = level;
        // Repaints at once, so a snapshot taken next shows exactly this level.
        editor.repaintBackdrop();
    }
    juce::Image composeBackdrop (float glowLevel) const { return editor.backdrop.compose (glowLevel); }
    juce::RectangleList<int> opaqueChildArea() const { return editor.opaqueChildArea(); }
    SpectrumAnalyzer& analyzer() { return editor.analyzer; }
    EnvelopeVisualizer& envelopeDisplay() { return editor.envelopeDisplay; }
    ParameterPanel& parameterPanel() { return editor.parameterPanel; }
    SpectralShapers& shapeCopy() { return editor.shapeCopy; }
    void publishShape (int input) { editor.publishShape (input); }
    void dragStarted (juce::Slider& slider) { editor.sliderDragStarted (&slider); }
    void dragEnded (juce::Slider& slider) { editor.sliderDragEnded (&slider); }

    // The shape editor takes mouse clicks exactly while it is active.
    bool shapeEditorActive()
    {
        bool self = false, children = false;
        // Reads the flags set by setInterceptsMouseClicks; only the component's own flag is
        // returned, not its children's.
        editor.shapeEditor.getInterceptsMouseClicks (self, children);
        return self;
    }

    // The children in the order the layout names them.
    juce::Array<juce::Component*> layoutChildren()
    {
        // The last entry is the shape editor, which the layout test expects at the analyzer's
        // bounds.
        return { &editor.titleLabel, &editor.spectralButton, &editor.presetBox, &editor.lookaheadLabel,
                 &editor.lookaheadKnob, &editor.outputLabel, &editor.outputSlider, &editor.analyzer,
                 &editor.envelopeDisplay, &editor.parameterPanel, &editor.sidechainNode, &editor.meter,
                 &editor.shapeEditor };
    }

private:
    QuorvaneAudioProcessorEditor& editor;
};
} // namespace Quorvane

namespace Quorvane::PresetTests
{
namespace
{
    // pumpEnabled is used as one id, while bandMode is built per input through inputParamID; this
    // is input 0's id.
    const juce::String pumpID = ParamIDs::pumpEnabled;
    const juce::String bandModeID = inputParamID (0, ParamIDs::bandMode);

    using QuorvaneTestSupport::findChild;

    // Depth-first search matching a TextButton by its exact label, so buttons nested below the
    // dialog are found.
    juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;
            if (auto* nested = findButton (*child, text))
                return nested;
        }
        return nullptr;
    }

    // Runs the message loop for ms milliseconds so posted work takes effect, such as a dismissed
    // prompt deleting itself.
    void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    class EditorFixture : public PresetFixture
    {
    protected:
        EditorFixture()
        {
            // Replaces the folder reveal with a recorder, so the test sees which folder would be
            // shown.
            editor.revealInFileBrowser = [this] (const juce::File& folder) { revealed.add (folder); };
        }

        ~EditorFixture() override { pump(); } // let dismissed prompts delete themselves

        void choose (int itemID)
        {
            // sendNotificationSync runs the box's change handler before setSelectedId returns, so
            // the chosen menu action has happened when choose returns.
            inspector.presetBox().setSelectedId (itemID, juce::sendNotificationSync);
        }

        // Searches all of the editor's descendants for the prompt shown over it.
        PromptDialog* prompt() { return findChild<PromptDialog> (editor); }

        // Confirms the open prompt, typing text into its field first when it has one.
        void confirmPrompt (const juce::String& confirmText, const juce::String& text = {})
        {
            auto* dialog = prompt();
            ASSERT_NE (dialog, nullptr);
            if (auto* field = findChild<juce::TextEditor> (*dialog))
                field->setText (text, false);
            auto* button = findButton (*dialog, confirmText);
            ASSERT_NE (button, nullptr) << confirmText;
            button->triggerClick();
            // The dialog deletes itself only once the loop runs, so prompt() is null after this
            // pump.
            pump();
        }

        void cancelPrompt()
        {
            auto* dialog = prompt();
            ASSERT_NE (dialog, nullptr);
            auto* button = findButton (*dialog, "Cancel");
            ASSERT_NE (button, nullptr);
            button->triggerClick();
            pump();
        }

        juce::File presetFile (const juce::String& name) const { return presetFolder().getChildFile (name + ".quorvane"); }

        // Shows the window at size with a recorder of the areas it asks to repaint, which the
        // window owns until setCachedComponentImage (nullptr).
        QuorvaneTestSupport::RepaintRecorder& recordRepaintsAt (juce::Point<int> size)
        {
            editor.setSize (size.x, size.y);
            editor.setVisible (true);
            // Each test that calls this resets the cache to nullptr before it ends, which deletes
            // the recorder before the next size installs another.
            auto* recorder = new QuorvaneTestSupport::RepaintRecorder (editor);
            editor.setCachedComponentImage (recorder);
            return *recorder;
        }

        // Declared in the derived fixture, so it is built after PresetFixture's processor and
        // destroyed before it.
        QuorvaneAudioProcessorEditor editor { processor };
        EditorInspector inspector { editor };
        juce::Array<juce::File> revealed;
    };

    using EditorShell = EditorFixture;
    using EditorPresetBar = EditorFixture;
} // namespace

//==============================================================================
TEST_F (EditorShell, OpensAtTheDesignSizeWithAConstrainedFixedAspectWindow)
{
    EXPECT_EQ (editor.getWidth(), 780);
    EXPECT_EQ (editor.getHeight(), 740);
    EXPECT_TRUE (editor.isResizable());

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are half and one and a half times the design size: 780 / 2 = 390, 780 x 1.5 =
    // 1170, 740 / 2 = 370 and 740 x 1.5 = 1110.
    EXPECT_EQ (constrainer->getMinimumWidth(), 390);
    EXPECT_EQ (constrainer->getMinimumHeight(), 370);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1170);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1110);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 780.0 / 740.0);

    // A drag of the corner to a wider, flatter or oversized window keeps the aspect and the limits.
    for (const auto& wanted : { juce::Rectangle<int> (0, 0, 1000, 500), juce::Rectangle<int> (0, 0, 200, 900),
                                juce::Rectangle<int> (0, 0, 3000, 3000) })
    {
        auto bounds = wanted;
        // The flags let only the right and bottom edges move, as a corner drag would. Each result
        // must keep 780:740 within 0.01 and a width in 390..1170, so even 3000 x 3000 ends up no
        // wider than 1170.
        constrainer->checkBounds (bounds, editor.getBounds(), {}, false, false, true, true);
        EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 780.0 / 740.0, 0.01) << wanted.toString();
        EXPECT_GE (bounds.getWidth(), 390);
        EXPECT_LE (bounds.getWidth(), 1170);
    }
}

TEST_F (EditorShell, ChildrenTakeTheLayoutBoundsAtEverySize)
{
    for (const auto& size : { juce::Point<int> (780, 740), juce::Point<int> (390, 370), juce::Point<int> (1170, 1110) })
    {
        SCOPED_TRACE (size.toString().toStdString());
        editor.setSize (size.x, size.y);
        // Expected bounds come from the layout's own compute at the same size, so the test checks
        // the editor applies that layout.
        const auto layout = EditorLayout::compute (size.x, size.y);
        const juce::Rectangle<int> expected[] = { layout.title, layout.spectralButton, layout.presetBox, layout.lookaheadLabel,
                                                  layout.lookaheadKnob, layout.outputLabel, layout.outputSlider, layout.analyzer,
                                                  layout.envelope, layout.panel, layout.sidechainNode, layout.meter, layout.analyzer };
        const auto children = inspector.layoutChildren();
        for (int i = 0; i < children.size(); ++i)
            EXPECT_EQ (children[i]->getBounds(), expected[i]) << children[i]->getName() << " #" << i;

        QuorvaneTestSupport::snapshot (editor, "editor-" + juce::String (size.x) + "x" + juce::String (size.y));
    }
}

TEST_F (EditorShell, TwoEditorsOfOneSizePaintTheSameBackgroundWithAClearCentre)
{
    QuorvaneAudioProcessorEditor second { processor };
    EditorInspector secondInspector { second };
    editor.setSize (780, 740);
    second.setSize (780, 740);

    const auto& a = inspector.backgroundImage();
    const auto& b = secondInspector.backgroundImage();
    ASSERT_TRUE (a.isValid());
    ASSERT_TRUE (b.isValid());
    // Every third pixel in each direction is compared; a single differing pixel fails the test.
    int differing = 0;
    for (int y = 0; y < 740; y += 3)
        for (int x = 0; x < 780; x += 3)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++differing;
    EXPECT_EQ (differing, 0);
    // Alpha 0 at the centre (390, 370): the texture leaves the middle of the window transparent.
    EXPECT_EQ (a.getPixelAt (390, 370).getAlpha(), 0);

    // The second editor took over the preset callbacks; closing it leaves none behind.
}

TEST_F (EditorShell, BackgroundBrightensWithTheGlow)
{
    // A point in the left margin, clear of every child, where the blobs show.
    const auto& background = inspector.backgroundImage();
    juce::Point<int> probe;
    int best = 0;
    // Searches the left 20 px from y 100 to 699 for the most opaque texture pixel, to probe where
    // the glow shows most.
    for (int y = 100; y < 700; ++y)
        for (int x = 0; x < 20; ++x)
            if (background.getPixelAt (x, y).getAlpha() > best)
            {
                best = background.getPixelAt (x, y).getAlpha();
                probe = { x, y };
            }
    // Needs alpha above 30 at the probe, so the brightness change there stands clear of rounding.
    ASSERT_GT (best, 30);

    auto brightnessAt = [&] (float glow)
    {
        inspector.showGlow (glow);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        const auto c = image.getPixelAt (probe.x, probe.y);
        return c.getRed() + c.getGreen() + c.getBlue();
    };

    const auto dim = brightnessAt (0.0f);
    const auto bright = brightnessAt (1.0f);
    EXPECT_GT (bright, dim);

    // Background image over the frame colour at opacity 0.5 and 0.85: the gain over the frame
    // grows by 0.85 / 0.5.
    const auto frame = 0x0a + 0x0c + 0x11;
    // frame is the sum of the frame colour's channels: 0x0a + 0x0c + 0x11 = 10 + 12 + 17 = 39. The
    // gains over it at glow 1 and glow 0 must be in the ratio of about 1.7, within 0.15.
    EXPECT_NEAR ((double) (bright - frame) / (double) (dim - frame), 0.85 / 0.5, 0.15);
}

// The window paints its backdrop from two compositions made once per size; for any glow it must
// look like the backdrop composed for that glow directly, whether it is mixed straight into the
// pixels (an ARGB image, as a window's repaint on Linux) or copied from a picture (an RGB one).
TEST_F (EditorShell, BackdropForAnyGlowMatchesOneComposedForIt)
{
    for (const auto& size : { juce::Point<int> (780, 740), juce::Point<int> (390, 370) })
    {
        editor.setSize (size.x, size.y);
        // Children hidden: the window's own painting alone is compared.
        juce::Array<juce::Component*> hidden;
        for (auto* child : editor.getChildren())
            if (child->isVisible())
            {
                child->setVisible (false);
                hidden.add (child);
            }

        // Each glow level is painted into both image formats, RGB and ARGB.
        for (const auto& [glow, format] : { std::pair (0.0f, juce::Image::RGB), std::pair (0.37f, juce::Image::RGB),
                                           std::pair (0.81f, juce::Image::RGB), std::pair (1.0f, juce::Image::RGB),
                                           std::pair (0.0f, juce::Image::ARGB), std::pair (0.37f, juce::Image::ARGB),
                                           std::pair (0.81f, juce::Image::ARGB), std::pair (1.0f, juce::Image::ARGB) })
        {
            SCOPED_TRACE (format == juce::Image::RGB ? "RGB" : "ARGB");
            inspector.showGlow (glow);
            // true clears the image first, so only the editor's own painting fills it.
            juce::Image painted (format, size.x, size.y, true);
            {
                juce::Graphics g (painted);
                editor.paintEntireComponent (g, false);
            }
            const auto composed = inspector.composeBackdrop (glow);
            int worst = 0;
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                {
                    const auto a = painted.getPixelAt (x, y), b = composed.getPixelAt (x, y);
                    worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                        std::abs (a.getBlue() - b.getBlue()) });
                    // Every pixel must be fully opaque: with the children hidden, the backdrop
                    // alone covers the whole window.
                    ASSERT_EQ (a.getAlpha(), 255) << x << "," << y;
                }
            // Rounding in each layer makes up to two levels; a tile where the last move shifted
            // no pixel by more than a level keeps its earlier glow, one more.
            EXPECT_LE (worst, 3) << size.toString() << " glow " << glow;
        }

        for (auto* child : hidden)
            child->setVisible (true);
    }
}

// The window neither paints beneath nor repaints for the glow the parts of the displays that
// their own painting covers: those parts must come out opaque from the displays alone, at every
// size.
TEST_F (EditorShell, DisplaysCoverTheAreasTheWindowLeavesToThem)
{
    for (const auto& size : { juce::Point<int> (780, 740), juce::Point<int> (390, 370), juce::Point<int> (1170, 1110) })
    {
        editor.setSize (size.x, size.y);
        const juce::Component* displays[] = { &inspector.analyzer(), &inspector.envelopeDisplay(), &inspector.parameterPanel() };
        // The area the window leaves to the displays may not reach past the displays' bounds;
        // anything left after subtracting them fails.
        const auto covered = inspector.opaqueChildArea();
        juce::RectangleList<int> displayBounds;
        for (auto* display : displays)
            displayBounds.add (display->getBounds());
        auto beyond = covered;
        beyond.subtract (displayBounds);
        EXPECT_TRUE (beyond.isEmpty()) << beyond.getBounds().toString();

        for (auto* display : displays)
        {
            auto* component = const_cast<juce::Component*> (display);
            const auto image = component->createComponentSnapshot (component->getLocalBounds());
            auto area = covered;
            area.clipTo (component->getBounds());
            // Every display has some covered area, checked before its pixels are scanned.
            ASSERT_FALSE (area.isEmpty()) << component->getName();
            // Nearly all of the display is left to it.
            EXPECT_GT ((double) area.getBounds().getWidth() * area.getBounds().getHeight(),
                       0.9 * component->getWidth() * component->getHeight());
            // Shifted into the display's own coordinates to index its snapshot.
            area.offsetAll (-component->getPosition());
            int translucent = 0;
            for (const auto& r : area)
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    for (int x = r.getX(); x < r.getRight(); ++x)
                        if (image.getPixelAt (x, y).getAlpha() != 255)
                            ++translucent;
            EXPECT_EQ (translucent, 0) << component->getName() << " at " << size.toString();
        }
    }
}

// Every text the window shows, the window's own version line among them, lies under no other
// component: nothing covers a caption, a value or the version line at any of the offered sizes.
TEST_F (EditorShell, NoTextLiesUnderAnotherComponent)
{
    for (const auto& size : { juce::Point<int> (390, 370), juce::Point<int> (780, 740), juce::Point<int> (1170, 1110) })
    {
        SCOPED_TRACE (size.toString().toStdString());
        editor.setSize (size.x, size.y);

        struct Text
        {
            juce::String name;
            juce::Rectangle<int> area;
            const juce::Component* owner;
        };
        std::vector<Text> texts;

        // The version and the brand, right-aligned in their boxes.
        const auto scale = EditorLayout::scaleForWidth (size.x);
        // Lays out the version line at the scale for this width. The drawn text fills only the
        // right end of each box, and that end is found from the font's string width.
        const auto line = EditorDecorations::layoutVersionLine (size.x, size.y, scale);
        const auto drawnEnd = [&line] (juce::Rectangle<int> box, const juce::String& text)
        {
            const auto width = (int) std::ceil (line.font.getStringWidthFloat (text));
            // For example, a 200-wide box with text 60.3 wide gives a width of 61, so the area
            // starts 61 px from the box's right edge. Text wider than its box keeps the whole box.
            return box.withLeft (juce::jmax (box.getX(), box.getRight() - width));
        };
        texts.push_back ({ "version", drawnEnd (line.version, EditorDecorations::versionText()), nullptr });
        texts.push_back ({ "brand", drawnEnd (line.brand, EditorDecorations::brandText()), nullptr });

        for (auto* label : { &inspector.lookaheadLabel(), &inspector.outputLabel() })
            texts.push_back ({ label->getText(), label->getBounds(), label });

        auto& panel = inspector.parameterPanel();
        for (auto* child : panel.getChildren())
        {
            if (auto* knob = dynamic_cast<QuorvaneKnob*> (child))
            {
                const auto layout = QuorvaneKnob::layoutFor ((float) knob->getWidth(), (float) knob->getHeight());
                const auto origin = knob->getPosition() + panel.getPosition();
                // Each knob contributes its caption box and its value box, moved from knob
                // coordinates through the knob's and the panel's positions into window
                // coordinates.
                for (const auto& box : { layout.caption, layout.value })
                    texts.push_back ({ knob->getCaption(), box.getSmallestIntegerContainer() + origin, knob });
            }
        }
        // 2 drawn lines, 2 header labels and 10 knob boxes, that is 5 knobs with a caption and a
        // value each.
        ASSERT_EQ (texts.size(), 2u + 2u + 10u);

        // Every other component of the window and of the panel, in the window's coordinates.
        std::vector<const juce::Component*> components;
        for (auto* child : editor.getChildren())
            if (child->isVisible())
                components.push_back (child);
        for (auto* child : panel.getChildren())
            if (child->isVisible())
                components.push_back (child);

        for (const auto& text : texts)
        {
            EXPECT_FALSE (text.area.isEmpty()) << text.name;
            for (const auto* component : components)
            {
                // A text's own component, and a component that contains it, do not count as
                // covering it.
                if (component == text.owner || component->isParentOf (text.owner))
                    continue;
                auto bounds = component->getBounds();
                // Panel children report bounds in the panel's coordinates, so they are moved into
                // the window's coordinates before the test.
                if (component->getParentComponent() == &panel)
                    bounds += panel.getPosition();
                EXPECT_FALSE (bounds.intersects (text.area))
                    << text.name << " " << text.area.toString() << " under " << typeid (*component).name() << " " << bounds.toString();
            }
        }
    }
}

// What the window asks the screen to repaint on its ticks; a recording image stands in for the
// screen.
TEST_F (EditorShell, TicksRepaintOnlyWhatChanged)
{
    for (const auto& size : { juce::Point<int> (780, 740), juce::Point<int> (1170, 1110) })
    {
        SCOPED_TRACE (size.toString().toStdString());
        auto* recorder = &recordRepaintsAt (size);
        // Two ticks run before the clear, so only the third tick is judged against a steady
        // window.
        inspector.tick();
        inspector.tick();

        // Nothing changed: nothing is repainted.
        recorder->areas.clear();
        inspector.tick();
        EXPECT_TRUE (recorder->areas.isEmpty()) << recorder->areas.getBounds().toString();

        // The glow moves, once the window has shown its backdrop: every pixel of the backdrop
        // that it changes by more than the layers' rounding (two levels) and the level a tile may
        // lag behind, and nothing of the displays' covered insides.
        {
            juce::Image screen (juce::Image::ARGB, size.x, size.y, true);
            juce::Graphics g (screen);
            // The image itself is thrown away; what counts is that the window has now painted its
            // backdrop once.
            editor.paintEntireComponent (g, false);
        }
        // Composes the backdrop at the glow before the tick and at whatever level the tick reaches
        // from 0.5; the pixels that differ between the two are what the tick must repaint.
        const auto before = inspector.composeBackdrop (inspector.glow());
        inspector.glow() = 0.5f;
        inspector.tick();
        const auto after = inspector.composeBackdrop (inspector.glow());
        const auto covered = inspector.opaqueChildArea();
        ASSERT_FALSE (covered.isEmpty());
        EXPECT_FALSE (recorder->areas.intersects (covered));
        auto missed = 0, changed = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const auto a = before.getPixelAt (x, y), b = after.getPixelAt (x, y);
                const auto moved = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                               std::abs (a.getBlue() - b.getBlue()) });
                // A move of more than 3 levels (two of rounding, one of tile lag) outside the
                // covered area must lie inside a recorded area; smaller moves may go unrepainted.
                if (moved > 3 && ! covered.containsPoint (x, y))
                {
                    ++changed;
                    missed += recorder->areas.containsPoint (x, y) ? 0 : 1;
                }
            }
        // Requires more than 1000 changed pixels, so the check cannot pass on a glow that hardly
        // moved.
        EXPECT_GT (changed, 1000);
        EXPECT_EQ (missed, 0);

        // The banner: its box and outline, on every tick until it has gone.
        recorder->areas.clear();
        inspector.glow() = 0.0f;
        for (auto c : juce::String ("pump"))
            inspector.type (c);
        // The banner box scales with width: scale = width / 780, which is 1 at 780 and 1.5 at
        // 1170.
        const auto box = EditorDecorations::bannerBox (size.x, size.y, (float) size.x / 780.0f);
        EXPECT_TRUE (recorder->areas.containsRectangle (box.getSmallestIntegerContainer()));
        // For all 90 ticks of the countdown the banner's box is asked to repaint; the 91st tick
        // repaints nothing.
        for (int i = 0; i < 90; ++i)
        {
            recorder->areas.clear();
            inspector.tick();
            EXPECT_TRUE (recorder->areas.containsRectangle (box.getSmallestIntegerContainer())) << "tick " << i;
        }
        recorder->areas.clear();
        inspector.tick();
        EXPECT_TRUE (recorder->areas.isEmpty()) << "the banner has gone";

        // Deletes the recorder before the next size installs a new one.
        editor.setCachedComponentImage (nullptr);
    }
}

// A window on screen paints only the areas a glow tick asks for, over what it showed before. The
// backdrop goes out piece by piece and the header's controls from their kept pictures; the result
// must be the picture a complete paint gives at the new glow, or stale pixels stay on screen.
TEST_F (EditorShell, AGlowRepaintShowsTheSamePictureAsACompletePaint)
{
    // Paints the whole editor but only within the clip, as a window's repaint of those areas
    // would.
    const auto paintInto = [this] (juce::Image& image, const juce::RectangleList<int>& area)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        editor.paintEntireComponent (g, false);
    };

    for (const auto& size : { juce::Point<int> (780, 740), juce::Point<int> (390, 370), juce::Point<int> (1170, 1110) })
    {
        SCOPED_TRACE (size.toString().toStdString());
        auto* recorder = &recordRepaintsAt (size);
        inspector.tick();

        juce::Image shown (juce::Image::ARGB, size.x, size.y, true);
        // The starting picture on screen, from a complete paint at the current glow.
        paintInto (shown, editor.getLocalBounds());

        // Each move is far enough to show in most of the backdrop's tiles.
        for (const auto glow : { 0.9f, 0.1f, 1.0f })
        {
            recorder->areas.clear();
            inspector.glow() = glow;
            inspector.tick();
            ASSERT_FALSE (recorder->areas.isEmpty());
            // Only the recorded areas are painted over the old picture, which is then compared
            // with a complete paint at the same glow.
            paintInto (shown, recorder->areas);

            juce::Image complete (juce::Image::ARGB, size.x, size.y, true);
            paintInto (complete, editor.getLocalBounds());
            auto largest = 0;
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                {
                    const auto a = shown.getPixelAt (x, y), b = complete.getPixelAt (x, y);
                    largest = std::max ({ largest, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                          std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
                }
            // The displays' corners are painted again within a clip of a few pixels, where a
            // path's anti-aliasing may round a level apart from the same path filled within the
            // whole display (one pixel of the envelope display's corner at 390 x 370); a stale
            // pixel is far off.
            EXPECT_LE (largest, 1) << "glow " << glow;
        }

        editor.setCachedComponentImage (nullptr);
    }
}

TEST_F (EditorShell, PumpBannerShowsForNinetyTicksThenGoes)
{
    // Each of the four letters is consumed by the editor.
    for (auto c : juce::String ("pump"))
        EXPECT_TRUE (inspector.type (c));
    // The raw parameter value is read; above 0.5 means pump mode is on.
    EXPECT_GT (parameterValue (processor, pumpID), 0.5f);
    EXPECT_EQ (inspector.bannerText(), "PUMP MODE ACTIVATED");
    EXPECT_EQ (inspector.bannerCountdown(), 90);

    // The banner lies over the displays, in the middle of the window: its text shows in the accent
    // colour where the analyzer is otherwise dark, and its box darkens what lies beneath.
    const juce::Rectangle<int> box (390 - 160, 370 - 30, 320, 60);
    const auto withBanner = QuorvaneTestSupport::snapshot (editor, "editor-pump-banner").getClippedImage (box);
    auto accentPixels = [] (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // A pixel counts as banner text when each of its channels is within 30 of the
                // accent colour's.
                count += (std::abs (c.getRed() - 0x38) < 30 && std::abs (c.getGreen() - 0xc9) < 30 && std::abs (c.getBlue() - 0xe0) < 30) ? 1 : 0;
            }
        return count;
    };
    EXPECT_GT (accentPixels (withBanner), 200);

    // The countdown falls by one per tick: 90 - 60 = 30, then 0 after 30 more, at which point no
    // accent text remains in the box.
    for (int i = 0; i < 60; ++i)
        inspector.tick();
    EXPECT_EQ (inspector.bannerCountdown(), 30);
    for (int i = 0; i < 30; ++i)
        inspector.tick();
    EXPECT_EQ (inspector.bannerCountdown(), 0);
    EXPECT_EQ (accentPixels (editor.createComponentSnapshot (box)), 0);

    // Upper case toggles too; this second toggle turns pump off and shows the other banner text.
    for (auto c : juce::String ("PUMP"))
        inspector.type (c);
    EXPECT_LT (parameterValue (processor, pumpID), 0.5f);
    EXPECT_EQ (inspector.bannerText(), "PUMP MODE DEACTIVATED");
}

TEST_F (EditorShell, TypedLettersTogglePumpModeAsTheShortcutSays)
{
    struct Case
    {
        const char* typed;
        int toggles;
        const char* notConsumed; // the characters the editor leaves to others
    };
    // Every letter is consumed, matching or not, while other characters (the 5 and the space) are
    // left to others without breaking the word. A wrong letter restarts the match, as in PUMXP. A
    // repeated P starts anew, as in PPUMP. Letters are not shared between matches, so PUMPUMP
    // toggles once.
    const Case cases[] = { { "pump", 1, "" },        { "PUMPPUMP", 2, "" }, { "XPUMP", 1, "" },
                           { "PU5MP", 1, "5" },      { "PUM", 0, "" },      { "PUMXP", 0, "" },
                           { "pu mp", 1, " " },      { "PPUMP", 1, "" },    { "PUMPUMP", 1, "" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // A new editor for each case, so a half-typed word cannot carry over. The processor and
        // its pump state are shared between cases, hence the before and after comparison.
        QuorvaneAudioProcessorEditor fresh { processor };
        EditorInspector freshInspector { fresh };
        const auto before = parameterValue (processor, pumpID) > 0.5f;

        juce::String leftOver;
        for (auto character : juce::String (c.typed))
            if (! freshInspector.type (character))
                leftOver += juce::String::charToString (character);

        const auto after = parameterValue (processor, pumpID) > 0.5f;
        // An odd number of completed words flips the parameter; an even number leaves it as it
        // was.
        EXPECT_EQ (after != before, c.toggles % 2 == 1);
        EXPECT_EQ (leftOver, juce::String (c.notConsumed));
        if (c.toggles > 0)
            EXPECT_EQ (freshInspector.bannerCountdown(), 90);
        else
            EXPECT_EQ (freshInspector.bannerCountdown(), 0);
    }
}

TEST_F (EditorShell, SpectralButtonFlipsTheBandModeAndTheTimerFollows)
{
    auto& button = inspector.spectralButton();
    // Input 0 starts in Fullscale, which reads above 0.5.
    ASSERT_GT (parameterValue (processor, bandModeID), 0.5f); // "Fullscale"

    button.triggerClick();
    // The click changes the band mode after the pump. The button's toggle state, the spectralMode
    // parameter and the shape editor's mouse handling are checked only after a tick, which brings
    // them into line.
    pump();
    EXPECT_LT (parameterValue (processor, bandModeID), 0.5f);
    inspector.tick();
    EXPECT_TRUE (button.getToggleState());
    EXPECT_GT (parameterValue (processor, ParamIDs::spectralMode), 0.5f);
    EXPECT_TRUE (inspector.shapeEditorActive());

    button.triggerClick();
    pump();
    inspector.tick();
    EXPECT_GT (parameterValue (processor, bandModeID), 0.5f);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_LT (parameterValue (processor, ParamIDs::spectralMode), 0.5f);
    EXPECT_FALSE (inspector.shapeEditorActive());
}

TEST_F (EditorShell, HeaderCaptionsShowValuesWhileDragging)
{
    auto& knob = inspector.lookaheadKnob();
    // Set in milliseconds through the parameter; the knob reflects it without a tick.
    setParameter (processor, inputParamID (0, ParamIDs::lookahead), 12.3f);
    EXPECT_NEAR (knob.getValue(), 12.3, 0.01);

    knob.stepMode = true; // the knob's centre click flips its mode, then calls back
    // Turning on step mode stores the choice on the processor and rounds the lookahead to whole
    // milliseconds, so 12.3 becomes 12.
    knob.onStepModeChanged (true);
    EXPECT_TRUE (processor.getLookaheadDiscrete());
    EXPECT_NEAR (parameterValue (processor, inputParamID (0, ParamIDs::lookahead)), 12.0f, 1.0e-4f);
    EXPECT_EQ (inspector.lookaheadLabel().getText(), "Lookahead");

    inspector.dragStarted (knob);
    // During a drag the caption shows the rounded value with its unit, and it returns to the name
    // when the drag ends.
    EXPECT_EQ (inspector.lookaheadLabel().getText(), "12 ms");
    inspector.dragEnded (knob);
    EXPECT_EQ (inspector.lookaheadLabel().getText(), "Lookahead");

    auto& output = inspector.outputSlider();
    output.setValue (-3.46, juce::sendNotificationSync);
    inspector.dragStarted (output);
    // -3.46 shows to one decimal as -3.5 dB, and 0 shows with an explicit sign as +0.0 dB. The
    // label follows value changes while the drag lasts.
    EXPECT_EQ (inspector.outputLabel().getText(), "-3.5 dB");
    output.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (inspector.outputLabel().getText(), "+0.0 dB");
    inspector.dragEnded (output);
    EXPECT_EQ (inspector.outputLabel().getText(), "Output");
}
} // namespace Quorvane::PresetTests

namespace Quorvane::PresetTests
{
//==============================================================================
TEST_F (EditorPresetBar, SaveAsPromptsForANameAndListsTheNewPreset)
{
    // With no preset loaded, the box shows Default.
    EXPECT_EQ (inspector.presetBox().getText(), "Default");

    choose (PresetMenu::saveAsID);
    auto* dialog = prompt();
    ASSERT_NE (dialog, nullptr);
    auto* field = findChild<juce::TextEditor> (*dialog);
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "") << "no preset is current, so the field starts empty";
    QuorvaneTestSupport::snapshot (editor, "editor-save-prompt");

    // The typed name has spaces on both sides; the file and the box use the trimmed name.
    confirmPrompt ("Save", "  Night Drive  ");
    EXPECT_EQ (prompt(), nullptr);
    EXPECT_TRUE (presetFile ("Night Drive").existsAsFile());
    EXPECT_EQ (inspector.presetBox().getText(), "Night Drive");
    // The first user preset takes firstUserID, and the no-presets placeholder item is gone once a
    // user preset exists.
    EXPECT_EQ (inspector.presetBox().getSelectedId(), PresetMenu::firstUserID);
    EXPECT_EQ (inspector.presetBox().indexOfItemId (PresetMenu::noPresetsID), -1);
}

TEST_F (EditorPresetBar, AMovedKnobMarksTheUserPresetAndSaveOverwritesItWithoutAsking)
{
    // Saved straight through the manager; the box shows the name without any menu action.
    ASSERT_TRUE (manager.savePreset ("Mine"));
    EXPECT_EQ (inspector.presetBox().getText(), "Mine");

    inspector.outputSlider().setValue (4.0, juce::sendNotificationSync);
    // The tick is what marks the box with " *" after the output value changed.
    inspector.tick();
    EXPECT_EQ (inspector.presetBox().getText(), "Mine *");

    choose (PresetMenu::saveID);
    EXPECT_EQ (prompt(), nullptr);
    EXPECT_EQ (inspector.presetBox().getText(), "Mine");
    // The file holds the new output gain, so Save rewrote it without asking.
    EXPECT_TRUE (asText (readFile (presetFile ("Mine"))).contains ("id=\"outputGain\" value=\"4"));

    // After the action the box shows the preset again, so "Save" can be chosen again at once.
    EXPECT_EQ (inspector.presetBox().getSelectedId(), PresetMenu::firstUserID);
}

TEST_F (EditorPresetBar, FactoryPresetsCanBeNeitherOverwrittenNorDeleted)
{
    const auto factoryBefore = PresetManager::getFactoryPresetTree ("Sub Ducker").toXmlString();
    // firstFactoryID + 3 selects Sub Ducker, as the assertion below confirms.
    choose (PresetMenu::firstFactoryID + 3);
    ASSERT_EQ (manager.getCurrentPresetName(), "Sub Ducker");
    // Delete is disabled for a factory preset; choosing it anyway below opens no prompt.
    EXPECT_FALSE (inspector.presetBox().isItemEnabled (PresetMenu::deleteID));

    inspector.outputSlider().setValue (-2.0, juce::sendNotificationSync);
    inspector.tick();
    EXPECT_EQ (inspector.presetBox().getText(), "Sub Ducker *");

    // "Delete" asks nothing and deletes nothing.
    choose (PresetMenu::deleteID);
    EXPECT_EQ (prompt(), nullptr);

    // "Save" asks for a name, filled with the factory name; cancelling writes nothing.
    choose (PresetMenu::saveID);
    auto* field = prompt() != nullptr ? findChild<juce::TextEditor> (*prompt()) : nullptr;
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "Sub Ducker");
    cancelPrompt();
    // Cancelling writes no file, leaves the factory tree as it was, and keeps the marked name in
    // the box.
    EXPECT_FALSE (presetFile ("Sub Ducker").exists());
    EXPECT_EQ (PresetManager::getFactoryPresetTree ("Sub Ducker").toXmlString(), factoryBefore);
    EXPECT_EQ (inspector.presetBox().getText(), "Sub Ducker *");

    // Confirming under a new name keeps the factory preset as it was.
    choose (PresetMenu::saveID);
    // Under a new name the edited state becomes a user file, while the factory tree still matches
    // its earlier XML.
    confirmPrompt ("Save", "Sub Ducker Tweaked");
    EXPECT_TRUE (presetFile ("Sub Ducker Tweaked").existsAsFile());
    EXPECT_EQ (PresetManager::getFactoryPresetTree ("Sub Ducker").toXmlString(), factoryBefore);
    EXPECT_EQ (inspector.presetBox().getText(), "Sub Ducker Tweaked");
}

TEST_F (EditorPresetBar, DeleteAsksFirstAndCancellingKeepsThePreset)
{
    ASSERT_TRUE (manager.savePreset ("Short Lived"));

    choose (PresetMenu::deleteID);
    ASSERT_NE (prompt(), nullptr);
    QuorvaneTestSupport::snapshot (editor, "editor-delete-prompt");
    cancelPrompt();
    EXPECT_TRUE (presetFile ("Short Lived").existsAsFile());
    EXPECT_EQ (inspector.presetBox().getText(), "Short Lived");

    choose (PresetMenu::deleteID);
    confirmPrompt ("Delete");
    EXPECT_FALSE (presetFile ("Short Lived").exists());
    // Deleting the only user preset brings the box back to Default, restores the placeholder item
    // and disables Save.
    EXPECT_EQ (inspector.presetBox().getText(), "Default");
    EXPECT_NE (inspector.presetBox().indexOfItemId (PresetMenu::noPresetsID), -1);
    EXPECT_FALSE (inspector.presetBox().isItemEnabled (PresetMenu::saveID));
}

TEST_F (EditorPresetBar, RevealCreatesTheFolderAndShowsIt)
{
    // The temporary folder starts without the presets folder; reveal must create it.
    ASSERT_FALSE (presetFolder().exists());
    choose (PresetMenu::revealID);
    EXPECT_TRUE (presetFolder().isDirectory());
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0], presetFolder());
    EXPECT_EQ (inspector.presetBox().getText(), "Default");

    choose (PresetMenu::revealID);
    // The box goes back to the current preset after the action, so reveal can be chosen again.
    EXPECT_EQ (revealed.size(), 2) << "the same action can be chosen again at once";
}

//==============================================================================
TEST (EditorLifetime, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    ScopedAppDataFolder appData;
    QuorvaneAudioProcessor processor;
    // Stereo main plus stereo sidechain gives four channels: 0-1 are main and 2-3 are sidechain,
    // as the buffer below fills them.
    processor.setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout());
    processor.prepareToPlay (48000.0, 512);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (4, 512);
        juce::MidiBuffer midi;
        for (int start = 0; running.load(); start += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto n = start + i;
                // A kick-like burst on the sidechain: a 0.8 sine for 3000 of every 24000 samples
                // (the first sixteenth of each half second at 48 kHz), and silence otherwise.
                const auto kick = n % 24000 < 3000 ? 0.8f * std::sin (0.008f * (float) n) : 0.0f;
                buffer.setSample (0, i, 0.3f * std::sin (0.03f * (float) n));
                buffer.setSample (1, i, 0.3f * std::sin (0.03f * (float) n));
                buffer.setSample (2, i, kick);
                buffer.setSample (3, i, kick);
            }
            processor.processBlock (buffer, midi);
            ++blocks;
            // At least 2 ms between blocks, so many blocks run during each editor's 80 ms of
            // message loop.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 8; ++round)
    {
        // The test takes ownership of the processor's active editor, so editorBeingDeleted is
        // called before deleting it, as a host does.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // Each open editor registers one analyzer reader. Closing it must leave no reader and
        // clear both preset callbacks.
        EXPECT_EQ (processor.getDisplayFeeds().getNumAnalyzerReaders(), 1);
        // Alternates between the smallest and the largest window sizes.
        editor->setSize (round % 2 == 0 ? 390 : 1170, round % 2 == 0 ? 370 : 1110);
        pump (80);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        EXPECT_EQ (processor.getDisplayFeeds().getNumAnalyzerReaders(), 0);
        EXPECT_FALSE (processor.getPresetManager().onPresetListChanged);
        EXPECT_FALSE (processor.getPresetManager().onCurrentPresetChanged);
    }

    const auto before = blocks.load();
    pump (50);
    running = false;
    audio.join();
    // Blocks kept coming after the last editor closed, so the audio thread ran on throughout.
    EXPECT_GT (blocks.load(), before);
    processor.releaseResources();
}

TEST (EditorLifetime, PublishedShapeReachesTheEngineAndTheProcessorsModel)
{
    ScopedAppDataFolder appData;
    QuorvaneAudioProcessor processor;
    QuorvaneAudioProcessorEditor editor { processor };
    EditorInspector inspector { editor };

    auto& shape = inspector.shapeCopy().getShape (0);
    const auto before = processor.getPublishedShaperCurve().getIndex();
    // Adds one point to input 0's copy of the shape. Publishing then changes the published curve's
    // index and gives the processor's model that point.
    shape.addPoint (1000.0f, 9.0f, 1.0f, 0);
    inspector.publishShape (0);

    EXPECT_NE (processor.getPublishedShaperCurve().getIndex(), before);
    EXPECT_EQ (processor.getSpectralShapers().getShape (0).getNumPoints(), 1);
    // Every 64th bin of the published curve must equal the shape's own curve value.
    for (int bin = 0; bin < PublishedShaperCurve::kNumValues; bin += 64)
        EXPECT_FLOAT_EQ (processor.getPublishedShaperCurve().getValue (bin), shape.getCurveValue (bin)) << bin;

    // Any other input does nothing.
    const auto index = processor.getPublishedShaperCurve().getIndex();
    inspector.publishShape (1);
    EXPECT_EQ (processor.getPublishedShaperCurve().getIndex(), index);
}
} // namespace Quorvane::PresetTests
