#include "EditorTestHelpers.h"

#include <cmath>

using namespace EditorTesting;

namespace
{
    const juce::Colour white (255, 255, 255);
    const juce::Colour panel (248, 248, 245);
    const juce::Colour black (5, 5, 5);

    struct KnobPlace
    {
        int x, y;
    };

    // Absolute positions of the ten knobs at the editor's fixed size, in knob order.
    const KnobPlace knobPlaces[] = { { 122, 159 }, { 266, 159 }, { 410, 159 }, { 554, 159 }, { 698, 159 }, { 122, 305 }, { 266, 305 }, { 410, 305 }, { 554, 305 }, { 698, 305 } };

    juce::Image render (juce::Component& editor)
    {
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    }

    // Compares the exact colour of one pixel; the pixels chosen lie wholly inside a filled shape,
    // so anti-aliasing cannot touch them.
    ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected)
    {
        const auto actual = image.getPixelAt (x, y);
        if (actual.getARGB() == expected.getARGB())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                             << actual.toDisplayString (true) << ", expected "
                                             << expected.toDisplayString (true);
    }

    bool isDark (juce::Colour c) { return c.getBrightness() < 0.5f; }

    // The smallest rectangle that holds every dark pixel of an area (empty if there is none).
    juce::Rectangle<int> darkPixelBounds (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Rectangle<int> found;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isDark (image.getPixelAt (x, y)))
                    found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                            : found.getUnion ({ x, y, 1, 1 });
        return found;
    }

    class EditorLayoutTest : public ::testing::Test
    {
    protected:
        DuzozodFiltersAudioProcessor processor;
        Editor editor { processor };
        EditorView view { editor };
    };
}

TEST_F (EditorLayoutTest, IsAFixedSizeWindowOf900By560)
{
    EXPECT_EQ (editor.getWidth(), 900);
    EXPECT_EQ (editor.getHeight(), 560);
    EXPECT_FALSE (editor.isResizable()); // what a host asks before it offers a resize handle

    for (auto* knob : view.knobs)
    {
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
    }
}

TEST_F (EditorLayoutTest, ProcessorCreatesThisEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    EXPECT_NE (dynamic_cast<Editor*> (created.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());
}

TEST_F (EditorLayoutTest, EveryControlSitsAtItsFixedPosition)
{
    for (int i = 0; i < EditorView::numKnobs; ++i)
    {
        const auto place = knobPlaces[i];
        EXPECT_EQ (view.knobs[(size_t) i]->getBounds(), juce::Rectangle<int> (place.x, place.y, 80, 80)) << i;
        EXPECT_EQ (view.captions[(size_t) i]->getBounds(), juce::Rectangle<int> (place.x - 16, place.y + 83, 112, 26)) << i;
        EXPECT_EQ (view.captions[(size_t) i]->getText(), knobCaptions[i]);
        EXPECT_TRUE (view.captions[(size_t) i]->isVisible());
    }

    EXPECT_EQ (view.typeBox->getBounds(), juce::Rectangle<int> (144, 426, 285, 38));
    EXPECT_EQ (view.lfoBox->getBounds(), juce::Rectangle<int> (471, 426, 285, 38));
}

TEST_F (EditorLayoutTest, SelectorCaptionsExistButNeverShow)
{
    EXPECT_EQ (view.typeLabel->getText(), "TYPE");
    EXPECT_EQ (view.lfoLabel->getText(), "LFO");
    EXPECT_EQ (view.typeLabel->getBounds(), juce::Rectangle<int> (144, 426, 285, 0));
    EXPECT_EQ (view.lfoLabel->getBounds(), juce::Rectangle<int> (471, 426, 285, 0));
}

TEST_F (EditorLayoutTest, ControlsAndCardStayCentredAtAnotherSize)
{
    editor.setSize (1000, 700); // content block at ((1000 - 760) / 2, (700 - 455) / 2) = (120, 122)

    EXPECT_EQ (view.knobs[0]->getBounds(), juce::Rectangle<int> (172, 229, 80, 80));
    EXPECT_EQ (view.captions[9]->getBounds(), juce::Rectangle<int> (732, 458, 112, 26));
    EXPECT_EQ (view.typeBox->getBounds(), juce::Rectangle<int> (194, 496, 285, 38));

    const auto image = render (editor);
    EXPECT_TRUE (pixelIs (image, 120, 300, black)); // outline on the card's left edge
    EXPECT_TRUE (pixelIs (image, 887, 300, black)); // shadow band right of the card
    EXPECT_TRUE (pixelIs (image, 100, 300, white)); // outside the card
}

TEST_F (EditorLayoutTest, PaintsCardShadowOutlineAndDivider)
{
    const auto image = render (editor);

    EXPECT_TRUE (pixelIs (image, 20, 20, white)); // window background
    EXPECT_TRUE (pixelIs (image, 846, 300, white)); // just beyond the shadow
    EXPECT_TRUE (pixelIs (image, 450, 490, white)); // inside the card, below the selectors
    EXPECT_TRUE (pixelIs (image, 837, 300, black)); // shadow band along the right edge
    EXPECT_TRUE (pixelIs (image, 450, 514, black)); // shadow band along the bottom edge
    EXPECT_TRUE (pixelIs (image, 70, 300, black)); // outline, left edge
    EXPECT_TRUE (pixelIs (image, 450, 52, black)); // outline, top edge
    EXPECT_TRUE (pixelIs (image, 200, 135, black)); // divider
    EXPECT_TRUE (pixelIs (image, 700, 136, black)); // divider
    EXPECT_TRUE (pixelIs (image, 450, 142, white)); // just below the divider
}

TEST_F (EditorLayoutTest, DrawsTheTitleCentredAboveTheDivider)
{
    const auto image = render (editor);
    const auto title = darkPixelBounds (image, { 75, 72, 750, 58 });

    ASSERT_FALSE (title.isEmpty());
    EXPECT_GT (title.getWidth(), 300); // "DUZOZOD FILTERS" in large letters
    EXPECT_NEAR (title.getCentreX(), 450, 3);
    EXPECT_LT (title.getBottom(), 134); // clear of the divider

    const auto caption = darkPixelBounds (image, view.captions[0]->getBounds());
    EXPECT_FALSE (caption.isEmpty());
    EXPECT_NEAR (caption.getCentreX(), 162, 3);
}

TEST_F (EditorLayoutTest, DrawsNoFrameworkSplashScreen)
{
#if JUCE_MAJOR_VERSION < 8 // JUCE 8 has no splash screen at all
    for (auto* child : editor.getChildren())
        EXPECT_EQ (dynamic_cast<juce::JUCESplashScreen*> (child), nullptr);
#endif

    // The corner where a splash logo would sit is plain window background.
    const auto image = render (editor);
    EXPECT_TRUE (darkPixelBounds (image, { 846, 523, 54, 37 }).isEmpty());
}

TEST_F (EditorLayoutTest, KnobShowsBlackRingOffWhiteFaceAndPointerDot)
{
    // hp_res's knob: disc at (124, 161), diameter 76, so its centre is (162, 199); the dot's centre
    // lies 0.34 x 45.6 = 15.5 pixels from it, at the angle that the knob's position gives.
    constexpr float centreX = 162.0f, centreY = 199.0f, pointerRadius = 15.504f;
    const auto dotPixel = [=] (float angle) {
        return juce::Point<int> ((int) std::floor (centreX + pointerRadius * std::sin (angle)),
                                 (int) std::floor (centreY - pointerRadius * std::cos (angle)));
    };
    const float pi = juce::MathConstants<float>::pi;
    const juce::Point<int> dots[] = { dotPixel (1.25f * pi), dotPixel (2.0f * pi), dotPixel (2.75f * pi) };
    const float proportions[] = { 0.0f, 0.5f, 1.0f };

    for (int i = 0; i < 3; ++i)
    {
        parameter (processor, "hp_res").setValueNotifyingHost (proportions[i]);
        const auto image = render (editor);

        EXPECT_TRUE (pixelIs (image, 162, 229, black)) << "ring below the centre";
        EXPECT_TRUE (pixelIs (image, 132, 199, black)) << "ring left of the centre";
        EXPECT_TRUE (pixelIs (image, 162, 199, panel)) << "face at the centre";

        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE (pixelIs (image, dots[j].x, dots[j].y, i == j ? black : panel))
                << "proportion " << proportions[i] << ", dot position " << j;
    }

    // Seven-thirty, twelve and four-thirty o'clock.
    EXPECT_TRUE (dots[0].x < 162 && dots[0].y > 199);
    EXPECT_TRUE (dots[1].x == 162 && dots[1].y < 199);
    EXPECT_TRUE (dots[2].x > 162 && dots[2].y > 199);
}

TEST_F (EditorLayoutTest, SelectorIsAWhiteBoxWithBlackOutlineAndChevron)
{
    const auto image = render (editor);

    EXPECT_TRUE (pixelIs (image, 145, 445, black)); // outline, left side of typeBox
    EXPECT_TRUE (pixelIs (image, 164, 445, white)); // inside the box, clear of the text
    // The chevron's strokes cross y = 19.76 at x = 265.5 and 270.5 (box-relative); the gap
    // between them, and the area right of the chevron, stay white.
    EXPECT_TRUE (isDark (image.getPixelAt (144 + 265, 426 + 19)));
    EXPECT_TRUE (isDark (image.getPixelAt (144 + 270, 426 + 19)));
    EXPECT_TRUE (pixelIs (image, 144 + 268, 426 + 15, white));
    EXPECT_TRUE (pixelIs (image, 144 + 278, 426 + 19, white));

    // "BRAIDS OD", centred in the framework's text area of the box (x from 1 to 256); the area
    // searched keeps clear of the rounded outline.
    const auto text = darkPixelBounds (image, { 144 + 14, 426 + 8, 236, 22 });
    ASSERT_FALSE (text.isEmpty());
    EXPECT_NEAR (text.getCentreX(), 144 + 128, 4);
}

TEST_F (EditorLayoutTest, OpensAsAWindowOnTheDisplay)
{
    editor.addToDesktop (0);
    editor.setVisible (true);
    dispatchPendingMessages();

    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (peer->getBounds().getWidth(), 900);
    EXPECT_EQ (peer->getBounds().getHeight(), 560);

    editor.removeFromDesktop();
    dispatchPendingMessages();
}

TEST_F (EditorLayoutTest, CaptionsSelectorsAndMenusUseThePalette)
{
    struct Expectation
    {
        int colourID;
        juce::Colour colour;
    };
    const Expectation selectorColours[] = {
        { juce::ComboBox::backgroundColourId, panel }, { juce::ComboBox::outlineColourId, black }, { juce::ComboBox::textColourId, black }, { juce::ComboBox::arrowColourId, black }, { juce::PopupMenu::backgroundColourId, panel }, { juce::PopupMenu::textColourId, black }
    };

    for (auto* box : { view.typeBox, view.lfoBox })
    {
        EXPECT_EQ (&box->getLookAndFeel(), &editor.getLookAndFeel());
        for (const auto& expected : selectorColours)
            EXPECT_EQ (box->findColour (expected.colourID).getARGB(), expected.colour.getARGB())
                << std::hex << expected.colourID;
    }

    const auto expectCaptionStyle = [] (const juce::Label& label, float fontHeight) {
        EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), black.getARGB());
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label.getFont().getTypefaceName(), "Arial");
        EXPECT_TRUE (label.getFont().isBold());
        EXPECT_EQ (label.getFont().getHeight(), fontHeight);
    };
    for (auto* caption : view.captions)
        expectCaptionStyle (*caption, 15.0f);
    expectCaptionStyle (*view.typeLabel, 13.0f);
    expectCaptionStyle (*view.lfoLabel, 13.0f);
}

#if JUCE_MAJOR_VERSION >= 8
// Where "Arial" is not installed, the platform's stand-in must still be a bold face: the captions
// ask for bold, and a regular stand-in would make the window look unfinished. (JUCE 7.0.5 ignores
// the style of a missing typeface and draws the regular fallback face.)
TEST_F (EditorLayoutTest, CaptionsAreDrawnInABoldFaceWhateverTypefaceStandsIn)
{
    for (auto* label : { view.captions.front(), view.typeLabel })
    {
        const auto typeface = label->getFont().findSuitableFontForText (label->getText()).getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getStyle().containsIgnoreCase ("bold"))
            << typeface->getName() << " " << typeface->getStyle();
    }
}
#endif
