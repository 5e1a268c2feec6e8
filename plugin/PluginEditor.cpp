// The editor's code (controls and attachments, the refresh of captions and type menu, layout and
// painting, look and feel), which may use the framework's GUI modules and the processor's public
// interface.
#include "PluginEditor.h"

#include "EditorLayout.h"

#include <array>
#include <cmath>

namespace
{
    // White is the background and card, panel is the knob faces and menu backgrounds, and black is
    // outlines, text and the shadow.
    const juce::Colour white = juce::Colour::fromRGB (255, 255, 255);
    const juce::Colour panel = juce::Colour::fromRGB (248, 248, 245);
    const juce::Colour black = juce::Colour::fromRGB (5, 5, 5);

    // A bold font of the named typeface. JUCE 7 has no FontOptions; its constructor takes the same
    // typeface name, height and style.
    juce::Font boldFont (const juce::String& typefaceName, float height)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (typefaceName, height, juce::Font::bold));
#else
        return juce::Font (typefaceName, height, juce::Font::bold);
#endif
    }

    // Knob captions, selector captions and the text in the selectors all use bold Arial.
    juce::Font labelFont (float height)
    {
        return boldFont ("Arial", height);
    }

    // The card's corner radius, its shadow's offset down and right, and its outline width, in
    // pixels, used by paint.
    constexpr float cardCornerSize = 30.0f;
    constexpr float shadowOffset = 12.0f;
    constexpr float outlineThickness = 5.0f;

    // The knobs' 270-degree sweep, clockwise from the seven-thirty to the four-thirty position.
    constexpr float rotaryStartAngle = 3.9269907f;
    // Angles are measured clockwise from twelve o'clock: 5π/4 is seven-thirty and 11π/4 is
    // four-thirty, a difference of 3π/2, which is 270 degrees.
    constexpr float rotaryEndAngle = 8.6393795f;

    constexpr float knobCaptionHeight = 15.0f;
    constexpr float selectorCaptionHeight = 13.0f;

    // Captions and parameter IDs of the ten knobs, in the editor's knob order.
    const char* const knobCaptions[DuzozodFiltersAudioProcessorEditor::numKnobs] = { "HP RES", "LP RES", "MOTION", "DRIVE", "WIDE",
                                                                                     "HP FREQ", "LP FREQ", "TIME", "GAIN", "MIX" };
    // Index i of this array, of knobCaptions and of knobsInOrder is the same knob, and
    // editorLayout::knob places indices 0 to 4 on the top row and 5 to 9 below, so "HP FREQ" sits
    // under "HP RES".
    const char* const knobParameterIDs[DuzozodFiltersAudioProcessorEditor::numKnobs] = { ParamID::hpRes, ParamID::lpRes, ParamID::motion,
                                                                                         ParamID::drive, ParamID::wide, ParamID::hpFreq,
                                                                                         ParamID::lpFreq, ParamID::time, ParamID::gain,
                                                                                         ParamID::mix };

    // Item ID k stands for choice index k - 1 of the bound choice parameter.
    constexpr int firstItemID = 1;

    // Entry k gets item ID k + 1 and so stands for choice index k: this order has to follow the
    // order of the type parameter's choices.
    juce::StringArray typeItems()
    {
        return { "BRAIDS OD", "PLAITS OD", "WARPS SAT", "WARPS FOLD", "VCF CLIP", "PLAITS SHAPE", "CLEAN" };
    }

    juce::StringArray lfoItems()
    {
        return { "LFO FILTERS", "LFO HP FREQ", "LFO LP FREQ", "LFO DRIVE", "LFO WIDE" };
    }

    // Setting the text without a notification means no label listener hears of it.
    void styleCaption (juce::Label& label, const juce::String& caption, float fontHeight)
    {
        label.setText (caption, juce::dontSendNotification);
        label.setFont (labelFont (fontHeight));
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, black);
    }

    juce::Rectangle<int> rectangleOf (editorLayout::Box box)
    {
        return { box.x, box.y, box.width, box.height };
    }
}

//==============================================================================
DuzozodLookAndFeel::DuzozodLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, panel);
    setColour (juce::ComboBox::outlineColourId, black);
    setColour (juce::ComboBox::textColourId, black);
    setColour (juce::ComboBox::arrowColourId, black);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, black);
}

DuzozodLookAndFeel::~DuzozodLookAndFeel() = default;

// The menu's own colours are ignored: every box is drawn white with a black outline and a chevron.
void DuzozodLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                       int, int, int, int, juce::ComboBox&)
{
    constexpr float cornerSize = 12.0f;
    constexpr float outlineWidth = 2.5f;
    constexpr float chevronRightInset = 17.0f;
    constexpr float chevronHeightFraction = 0.52f;
    constexpr float chevronHalfWidth = 5.0f;
    constexpr float chevronHalfHeight = 3.0f;
    constexpr float chevronThickness = 2.0f;

    // The box is inset by one pixel so that the outline, which straddles the edge, is not cut off;
    // jmax keeps a tiny box from getting a negative size.
    const juce::Rectangle<float> box (1.0f, 1.0f, (float) juce::jmax (width - 2, 0),
                                      (float) juce::jmax (height - 2, 0));
    g.setColour (white);
    g.fillRoundedRectangle (box, cornerSize);
    g.setColour (black);
    g.drawRoundedRectangle (box, cornerSize, outlineWidth);

    // The chevron is a V whose point is 17 pixels from the right edge; in a 285 by 38 selector it
    // sits at x = 268, y ≈ 19.8.
    const float ax = (float) width - chevronRightInset;
    const float ay = (float) height * chevronHeightFraction;
    g.drawLine (ax - chevronHalfWidth, ay - chevronHalfHeight, ax, ay + chevronHalfHeight, chevronThickness);
    g.drawLine (ax, ay + chevronHalfHeight, ax + chevronHalfWidth, ay - chevronHalfHeight, chevronThickness);
}

void DuzozodLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float startAngle, float endAngle,
                                           juce::Slider&)
{
    constexpr float discInset = 2.0f;
    constexpr float ringFraction = 0.2f;
    constexpr float pointerRadiusFraction = 0.34f;
    constexpr float pointerDotDiameter = 11.0f;

    // The disc takes the smaller side and is centred. For an 80-pixel knob the outer diameter is
    // 76, the ring is 15.2, the face is 45.6 and the pointer radius is about 15.5.
    const float m = (float) juce::jmin (width, height);
    const float outerDiameter = juce::jmax (m - 2.0f * discInset, 0.0f);
    const float x0 = (float) x + (float) width * 0.5f - m * 0.5f + discInset;
    const float y0 = (float) y + (float) height * 0.5f - m * 0.5f + discInset;
    const float angle = startAngle + sliderPosProportional * (endAngle - startAngle);

    g.setColour (black);
    g.fillEllipse (x0, y0, outerDiameter, outerDiameter);

    const float ring = ringFraction * outerDiameter;
    const float faceDiameter = juce::jmax (outerDiameter - (ring + ring), 0.0f);
    g.setColour (panel);
    g.fillEllipse (x0 + ring, y0 + ring, faceDiameter, faceDiameter);

    const float pointerRadius = pointerRadiusFraction * faceDiameter;
    const float centreX = x0 + 0.5f * outerDiameter;
    const float centreY = y0 + 0.5f * outerDiameter;
    // Sine for x and minus cosine for y put angle 0 straight up and turn clockwise, since y grows
    // downward.
    const float pointX = centreX + pointerRadius * std::sin (angle);
    const float pointY = centreY - pointerRadius * std::cos (angle);
    g.setColour (black);
    g.fillEllipse (pointX - 0.5f * pointerDotDiameter, pointY - 0.5f * pointerDotDiameter,
                   pointerDotDiameter, pointerDotDiameter);
}

//==============================================================================
DuzozodFiltersAudioProcessorEditor::DuzozodFiltersAudioProcessorEditor (DuzozodFiltersAudioProcessor& p)
    : AudioProcessorEditor (p), processorRef (p), selfReference (this)
{
    // The look and feel is a member, so the destructor clears it before that member is destroyed.
    setLookAndFeel (&lookAndFeel);
    setSize (editorLayout::editorWidth, editorLayout::editorHeight);

    // Each knob is styled and attached in layout order, pairing it with its caption and parameter
    // ID by index.
    const auto knobs = knobsInOrder();
    for (size_t i = 0; i < knobs.size(); ++i)
        setupKnob (*knobs[i], knobCaptions[i], knobParameterIDs[i]);

    setupSelector (typeBox, typeLabel, "TYPE", typeItems());
    setupSelector (lfoBox, lfoLabel, "LFO", lfoItems());

    // Created after the items exist, so that each attachment selects the current choice at once.
    typeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processorRef.parameters, ParamID::type, typeBox);
    // The LFO selector is bound to the parameter with the ID ParamID::resonator.
    lfoAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processorRef.parameters, ParamID::resonator, lfoBox);

    // Changes from the boxes and from the two parameters all lead to the same refresh of labels
    // and menu.
    typeBox.addListener (this);
    lfoBox.addListener (this);
    processorRef.parameters.addParameterListener (ParamID::resonator, this);
    processorRef.parameters.addParameterListener (ParamID::type, this);

    // These run once at the start so that the captions and menu match the current state before any
    // change arrives.
    refreshTypeMenu();
    updateKnobLabels();
}

DuzozodFiltersAudioProcessorEditor::~DuzozodFiltersAudioProcessorEditor()
{
    // The listeners are removed before the components and look and feel go away, so no callback
    // reaches a half-destroyed editor.
    typeBox.removeListener (this);
    lfoBox.removeListener (this);
    processorRef.parameters.removeParameterListener (ParamID::resonator, this);
    processorRef.parameters.removeParameterListener (ParamID::type, this);
    setLookAndFeel (nullptr);
}

void DuzozodFiltersAudioProcessorEditor::setupKnob (KnobControl& knob, const juce::String& caption,
                                                    const juce::String& parameterID)
{
    // Dragging either horizontally or vertically turns the knob, and no value box is shown.
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // With true the knob stops at either end of the sweep rather than wrapping around.
    knob.slider.setRotaryParameters (rotaryStartAngle, rotaryEndAngle, true);
    // The attachment takes over the slider's range and value from the parameter, so it is created
    // after the style is set.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.parameters, parameterID, knob.slider);
    addAndMakeVisible (knob.slider);

    styleCaption (knob.label, caption, knobCaptionHeight);
    addAndMakeVisible (knob.label);
}

void DuzozodFiltersAudioProcessorEditor::setupSelector (juce::ComboBox& box, juce::Label& label,
                                                        const juce::String& caption,
                                                        const juce::StringArray& items)
{
    styleCaption (label, caption, selectorCaptionHeight);
    addAndMakeVisible (label);

    // IDs start at firstItemID, so item k + 1 is choice k.
    box.addItemList (items, firstItemID);
    box.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (box);
}

auto DuzozodFiltersAudioProcessorEditor::knobsInOrder() -> std::array<KnobControl*, numKnobs>
{
    // This order must match knobCaptions and knobParameterIDs, which are indexed alongside it.
    return { &hpResKnob, &lpResKnob, &motionKnob, &driveKnob, &wideKnob,
             &hpFreqKnob, &lpFreqKnob, &timeKnob, &gainKnob, &mixKnob };
}

//==============================================================================
void DuzozodFiltersAudioProcessorEditor::updateKnobLabels()
{
    const auto knobs = knobsInOrder();
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->label.setText (knobCaptions[i], juce::dontSendNotification);
}

void DuzozodFiltersAudioProcessorEditor::refreshTypeMenu()
{
    // Rebuilt silently, so neither the attachment nor comboBoxChanged hears of it and the "type"
    // parameter keeps its value.
    const auto items = typeItems();
    // The selection is read before clear() drops it, then restored within the item range. For
    // example, ID 9 becomes 7, and ID 0 (nothing selected) becomes 1.
    const int selectedID = typeBox.getSelectedId();
    typeBox.clear (juce::dontSendNotification);
    typeBox.addItemList (items, firstItemID);
    typeBox.setSelectedId (juce::jlimit (firstItemID, items.size(), selectedID), juce::dontSendNotification);
}

void DuzozodFiltersAudioProcessorEditor::parameterChanged (const juce::String& parameterID, float)
{
    // Only the two choice parameters this editor listens to cause a refresh.
    if (parameterID != ParamID::resonator && parameterID != ParamID::type)
        return;

    // May run on the audio thread: copy the weak reference made on the message thread (see
    // selfReference) and leave every component alone until the task runs on the message thread.
    juce::MessageManager::callAsync ([editor = selfReference] {
        // The weak reference is null once the editor is deleted, so a task that was queued before
        // the deletion does nothing.
        if (editor == nullptr)
            return;

        editor->refreshTypeMenu();
        editor->updateKnobLabels();
        editor->repaint();
    });
}

void DuzozodFiltersAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    // The type box and the LFO box are the only boxes this listener is attached to, but anything
    // else is ignored anyway.
    if (box != &typeBox && box != &lfoBox)
        return;

    updateKnobLabels();
    repaint();
}

//==============================================================================
void DuzozodFiltersAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The title and divider positions are measured from the card's top-left corner, not from the
    // editor's.
    constexpr int titleTop = 20;
    constexpr int titleHeight = 58;
    constexpr float titleFontHeight = 44.0f;
    constexpr float dividerY = 84.0f;
    constexpr float dividerLeft = 54.0f;
    constexpr float dividerRight = 706.0f;
    constexpr float dividerThickness = 4.0f;

    using namespace editorLayout;
    // The card is centred at any size; at 900 by 560 its corner is at (70, 52).
    const auto origin = contentOrigin (getWidth(), getHeight());
    const auto card = rectangleOf ({ origin.x, origin.y, contentWidth, contentHeight }).toFloat();

    g.fillAll (white);

    g.setColour (black);
    // The shadow is drawn first at the offset, and the card drawn over it leaves only its
    // lower-right edge visible.
    g.fillRoundedRectangle (card.translated (shadowOffset, shadowOffset), cardCornerSize);

    g.setColour (white);
    g.fillRoundedRectangle (card, cardCornerSize);

    g.setColour (black);
    g.drawRoundedRectangle (card, cardCornerSize, outlineThickness);

    g.setFont (boldFont ("Arial Black", titleFontHeight));
    g.drawText ("DUZOZOD FILTERS", juce::Rectangle<int> (origin.x, origin.y + titleTop, contentWidth, titleHeight),
                juce::Justification::centred, true);

    // The divider spans from 54 to 706 pixels across the 760-pixel card, 84 pixels below its top.
    g.drawLine (card.getX() + dividerLeft, card.getY() + dividerY,
                card.getX() + dividerRight, card.getY() + dividerY, dividerThickness);
}

void DuzozodFiltersAudioProcessorEditor::resized()
{
    // The same origin as paint, so the controls stay on the card at whatever size the editor is
    // given.
    const auto origin = editorLayout::contentOrigin (getWidth(), getHeight());
    const auto knobs = knobsInOrder();
    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        // Index i of knobsInOrder takes slot i of the layout, which is the same index as its
        // caption and parameter.
        knobs[(size_t) i]->slider.setBounds (rectangleOf (editorLayout::knob (i, origin)));
        knobs[(size_t) i]->label.setBounds (rectangleOf (editorLayout::knobCaption (i, origin)));
    }

    // The captions get no height: "TYPE" and "LFO" exist but never show.
    typeBox.setBounds (rectangleOf (editorLayout::typeSelector (origin)));
    typeLabel.setBounds (rectangleOf (editorLayout::typeSelector (origin)).withHeight (0));
    lfoBox.setBounds (rectangleOf (editorLayout::lfoSelector (origin)));
    lfoLabel.setBounds (rectangleOf (editorLayout::lfoSelector (origin)).withHeight (0));
}
