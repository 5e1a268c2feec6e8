// The plug-in's editor window, its look and feel and its controls, which may use the framework's
// GUI modules and the processor's public interface.
#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The plug-in's flat black-and-off-white style: knobs are a black disc with an off-white face and
// a black pointer dot, selectors white rounded boxes with a black outline and chevron, and their
// pop-up menus off-white with black text. Everything else keeps the framework's V4 scheme.
class DuzozodLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DuzozodLookAndFeel();
    ~DuzozodLookAndFeel() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
};

// The plug-in's fixed 900 x 560 window: ten knobs and two selectors bound to the parameter tree.
// Everything runs on the message thread except parameterChanged, which may arrive on the audio
// thread and only posts a refresh to the message thread.
class DuzozodFiltersAudioProcessorEditor : public juce::AudioProcessorEditor,
                                           public juce::AudioProcessorValueTreeState::Listener,
                                           public juce::ComboBox::Listener
{
public:
    explicit DuzozodFiltersAudioProcessorEditor (DuzozodFiltersAudioProcessor&);
    ~DuzozodFiltersAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void comboBoxChanged (juce::ComboBox*) override;

    static constexpr size_t numKnobs = 10;

private:
    // A rotary knob with its caption, a sibling label rather than one attached to the slider.
    // The attachment is declared last so that it lets go of the slider before the slider dies.
    struct KnobControl
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    void setupKnob (KnobControl&, const juce::String& caption, const juce::String& parameterID);
    void setupSelector (juce::ComboBox&, juce::Label&, const juce::String& caption,
                        const juce::StringArray& items);
    void refreshTypeMenu();
    void updateKnobLabels();
    std::array<KnobControl*, numKnobs> knobsInOrder();

    DuzozodFiltersAudioProcessor& processorRef;

    // The weak reference that every posted refresh carries. The framework creates a component's
    // shared weak-reference holder on first use, and two threads doing that at once would race:
    // parameterChanged can run on the audio thread while the message thread takes weak references
    // to the editor. Taking this one in the constructor creates the holder on the message thread
    // before any listener is registered; parameterChanged only copies it, which bumps an atomic
    // reference count on the existing holder and is safe on any thread.
    const juce::Component::SafePointer<DuzozodFiltersAudioProcessorEditor> selfReference;

    // Declared before every component so that it outlives them all.
    DuzozodLookAndFeel lookAndFeel;

    KnobControl hpResKnob, lpResKnob, motionKnob, driveKnob, wideKnob,
        hpFreqKnob, lpFreqKnob, timeKnob, gainKnob, mixKnob;

    juce::Label typeLabel, lfoLabel;
    juce::ComboBox typeBox, lfoBox;

    // Declared last so that they are destroyed before the combo boxes that they bind.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> typeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> lfoAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DuzozodFiltersAudioProcessorEditor)
};
