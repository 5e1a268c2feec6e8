#pragma once

#include "PluginEditor.h"
#include "ProcessorSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

// The framework's own hook for running one queued message, as its plug-in message thread uses
// (moved into juce::detail in JUCE 8).
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
#else
namespace juce
#endif
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace EditorTesting
{
#if JUCE_MAJOR_VERSION >= 8
    using juce::detail::dispatchNextMessageOnSystemQueue;
#else
    using juce::dispatchNextMessageOnSystemQueue;
#endif
}

namespace EditorTesting
{
    using Editor = DuzozodFiltersAudioProcessorEditor;
    using processor_support::plain;
    using processor_support::setPlain;

    // Runs every queued message, and those that they post in turn, until the queue is empty.
    inline void dispatchPendingMessages()
    {
        while (dispatchNextMessageOnSystemQueue (true)) {}
    }

    // The editor's controls, found in the order in which the editor adds them: each knob's slider
    // then its caption, then the type caption and box, then the modulation-target caption and box.
    struct EditorView
    {
        static constexpr int numKnobs = 10;

        explicit EditorView (juce::Component& editor)
        {
            EXPECT_EQ (editor.getNumChildComponents(), 2 * numKnobs + 4);

            for (int i = 0; i < numKnobs; ++i)
            {
                knobs.push_back (dynamic_cast<juce::Slider*> (editor.getChildComponent (2 * i)));
                captions.push_back (dynamic_cast<juce::Label*> (editor.getChildComponent (2 * i + 1)));
                EXPECT_NE (knobs.back(), nullptr);
                EXPECT_NE (captions.back(), nullptr);
            }

            typeLabel = dynamic_cast<juce::Label*> (editor.getChildComponent (2 * numKnobs));
            typeBox = dynamic_cast<juce::ComboBox*> (editor.getChildComponent (2 * numKnobs + 1));
            lfoLabel = dynamic_cast<juce::Label*> (editor.getChildComponent (2 * numKnobs + 2));
            lfoBox = dynamic_cast<juce::ComboBox*> (editor.getChildComponent (2 * numKnobs + 3));
            EXPECT_TRUE (typeLabel != nullptr && typeBox != nullptr && lfoLabel != nullptr && lfoBox != nullptr);
        }

        std::vector<juce::Slider*> knobs;
        std::vector<juce::Label*> captions;
        juce::Label* typeLabel = nullptr;
        juce::ComboBox* typeBox = nullptr;
        juce::Label* lfoLabel = nullptr;
        juce::ComboBox* lfoBox = nullptr;
    };

    inline const juce::StringArray knobCaptions { "HP RES", "LP RES", "MOTION", "DRIVE", "WIDE",
                                                  "HP FREQ", "LP FREQ", "TIME", "GAIN", "MIX" };
    // The knobs stand for the first ten parameters, in the processor's order.
    inline const juce::StringArray knobParameterIDs (processor_support::allParameterIDs.data(), EditorView::numKnobs);
    inline const juce::StringArray typeItems { "BRAIDS OD", "PLAITS OD", "WARPS SAT", "WARPS FOLD",
                                               "VCF CLIP", "PLAITS SHAPE", "CLEAN" };
    inline const juce::StringArray lfoItems { "LFO FILTERS", "LFO HP FREQ", "LFO LP FREQ", "LFO DRIVE", "LFO WIDE" };

    inline juce::RangedAudioParameter& parameter (DuzozodFiltersAudioProcessor& processor, const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    inline juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }

    inline juce::StringArray captionTexts (const EditorView& view)
    {
        juce::StringArray texts;
        for (auto* caption : view.captions)
            texts.add (caption->getText());
        return texts;
    }

    // Disturbs what a refresh rewrites (every knob caption and one type item), so a test can see
    // whether and when a refresh ran.
    inline void scrambleRefreshedTexts (EditorView& view)
    {
        for (auto* caption : view.captions)
            caption->setText ("?", juce::dontSendNotification);
        view.typeBox->changeItemText (1, "?");
    }

    // Holds an editor in memory that the test owns. After closing, the memory is zeroed, so that
    // anything still calling into the closed editor (a listener left registered, a task holding a
    // plain pointer) crashes at once instead of quietly reading freed memory.
    class ScribbledEditorSlot
    {
    public:
        Editor& open (DuzozodFiltersAudioProcessor& processor)
        {
            editor = new (storage) Editor (processor);
            return *editor;
        }

        void closeAndScribble()
        {
            editor->~Editor();
            editor = nullptr;
            std::memset (storage, 0, sizeof (storage));
        }

    private:
        alignas (Editor) std::byte storage[sizeof (Editor)];
        Editor* editor = nullptr;
    };
}
