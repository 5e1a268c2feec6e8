// The processor's editor in a window that a host made, for the plug-ins that the framework does not
// wrap (the LV2 plug-in's UI, the CLAP plug-in): the framework started on the host's thread, a
// processor that only holds the values the editor shows, and the editor bound to the plug-in's
// values through the host. May use the framework, the processor's public interface and the
// parameter table.
#pragma once

#include "PluginProcessor.h"

#include <functional>
#include <memory>

class EmbeddedEditor final : private juce::AudioProcessorParameter::Listener
{
public:
    // What the editor tells the plug-in's side, by the parameter table's index: a value the user
    // set (a plain value on the parameter's steps), and the start or end of a gesture.
    struct Binding
    {
        std::function<void (int parameter, float plain)> userSetValue;
        std::function<void (int parameter, bool starting)> userGesture;
    };

    explicit EmbeddedEditor (Binding);
    ~EmbeddedEditor() override;

    EmbeddedEditor (const EmbeddedEditor&) = delete;
    EmbeddedEditor& operator= (const EmbeddedEditor&) = delete;

    // Puts the editor into the host's window (an X11 window ID on Linux) and shows it.
    void openIn (void* parentWindow);
    void setVisible (bool);

    // Draws the editor at this many times its own size, in the host's pixels.
    void setScale (double hostScale);
    int width() const;
    int height() const;
    void* windowHandle() const;

    // A value from the host: the editor follows it without telling the plug-in's side back.
    void showHostValue (int parameter, float plain);

    // Runs the framework's pending events (drawing, the pointer, timers): what the host's idle or
    // timer calls do.
    void runPendingEvents();

private:
    static void takeMessageThread();

    // The framework, running with the calling thread as its message thread before anything of it is built.
    struct FrameworkOnThisThread
    {
        FrameworkOnThisThread();
        const juce::ScopedJuceInitialiser_GUI framework;
    };

    juce::RangedAudioParameter& parameterAt (int parameter);
    int tableIndexOf (int processorIndex) const;

    void parameterValueChanged (int processorIndex, float normalised) override;
    void parameterGestureChanged (int processorIndex, bool starting) override;

    const FrameworkOnThisThread framework;
    DuzozodFiltersAudioProcessor model;
    const Binding binding;
    // The editor inside a window of its own size: the host's scale is a transform of the editor
    // within it.
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double scale = 1.0;
    bool applyingHostValue = false;
};
