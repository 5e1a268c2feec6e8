/*
 * Tests that the editor's controls stay bound to the processor's parameters. They check that the
 * controls show the current values on opening, and that knob turns, drags and menu picks are
 * written back. Host changes are followed at once from the message thread and after dispatch from
 * other threads. Only "type" and "resonator" post a caption and menu refresh. Nothing registered
 * or queued acts on an editor once it is closed. Each test opens an Editor on the fixture's
 * processor and reaches its controls through EditorView.
 */
#include "EditorTestHelpers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace EditorTesting;

namespace
{
    // Plain values cross the attachments as single-precision normalised values, and the skewed
    // frequency ranges magnify their rounding: a relative 1e-5 covers that, not a wrong value.
    ::testing::AssertionResult nearPlain (double actual, double expected)
    {
        // The tolerance is relative above 1 and absolute below: an expected 5000 allows 0.05, an
        // expected 0.3 allows 1e-5.
        if (std::abs (actual - expected) <= 1.0e-5 * std::max (1.0, std::abs (expected)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actual << " is not " << expected;
    }

    // The thread is joined before returning, so anything the work posted to the message thread is
    // still queued when the caller looks; this is how the tests tell direct updates from posted
    // ones.
    void onAnotherThread (std::function<void()> work)
    {
        std::thread thread (std::move (work));
        thread.join();
    }

    juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position,
                                   juce::Point<float> downPosition, juce::Time downTime)
    {
        // A left-button event whose event and original component are both the knob, with click
        // count 1, marked as dragged only when it has moved from the press point.
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, juce::Time::getCurrentTime(),
                 downPosition, downTime, 1, position != downPosition };
    }

    // Presses in the knob's centre, drags by the given offset and releases, as a user does.
    void dragKnob (juce::Slider& knob, juce::Point<float> offset)
    {
        const auto start = knob.getLocalBounds().getCentre().toFloat();
        const auto downTime = juce::Time::getCurrentTime();
        // Down, drag and up share the press point and time, so the slider measures the whole
        // offset from the press.
        knob.mouseDown (mouseEventOn (knob, start, start, downTime));
        knob.mouseDrag (mouseEventOn (knob, start + offset, start, downTime));
        knob.mouseUp (mouseEventOn (knob, start + offset, start, downTime));
    }

    class EditorBindingTest : public ::testing::Test
    {
    protected:
        // Draining the queue here keeps a refresh posted in one test from running after its editor
        // and processor are gone.
        void TearDown() override { dispatchPendingMessages(); }

        DuzozodFiltersAudioProcessor processor;
    };
}

TEST_F (EditorBindingTest, OpensShowingTheCurrentValues)
{
    const float plainValues[] = { 0.3f, 0.7f, -0.5f, 0.25f, 0.9f, 1200.0f, 800.0f, 0.6f, -6.0f, 0.4f };
    for (int i = 0; i < EditorView::numKnobs; ++i)
        setPlain (processor, knobParameterIDs[i], plainValues[i]);
    // A choice index n shows as item ID n + 1: type 6 selects ID 7, resonator 3 selects ID 4.
    setPlain (processor, "type", 6.0f);
    setPlain (processor, "resonator", 3.0f);

    Editor editor (processor);
    EditorView view (editor);

    for (int i = 0; i < EditorView::numKnobs; ++i)
        EXPECT_TRUE (nearPlain (view.knobs[(size_t) i]->getValue(), plainValues[i])) << knobParameterIDs[i];
    EXPECT_EQ (view.typeBox->getSelectedId(), 7);
    EXPECT_EQ (view.typeBox->getText(), "CLEAN");
    EXPECT_EQ (view.lfoBox->getSelectedId(), 4);
    EXPECT_EQ (view.lfoBox->getText(), "LFO DRIVE");
    EXPECT_EQ (itemTexts (*view.typeBox), typeItems);
    EXPECT_EQ (itemTexts (*view.lfoBox), lfoItems);
}

TEST_F (EditorBindingTest, TurningAKnobWritesItsParameter)
{
    Editor editor (processor);
    EditorView view (editor);

    for (int i = 0; i < EditorView::numKnobs; ++i)
    {
        auto& knob = *view.knobs[(size_t) i];
        // Three quarters along the knob's own range, skewed or not, gives each knob a valid target
        // in its own units.
        const double target = knob.proportionOfLengthToValue (0.75);
        knob.setValue (target, juce::sendNotificationSync);
        EXPECT_TRUE (nearPlain (plain (processor, knobParameterIDs[i]), target)) << knobParameterIDs[i];
    }
}

TEST_F (EditorBindingTest, DraggingAKnobUpOrRightTurnsIt)
{
    Editor editor (processor);
    EditorView view (editor);
    auto& driveKnob = *view.knobs[3];
    auto& drive = parameter (processor, "drive");

    // The framework's default: a drag of 250 pixels sweeps the whole range.
    dragKnob (driveKnob, { 0.0f, -50.0f });
    // From a normalised value of 0, a 50-pixel drag is 50 / 250 = 0.2 of the range; the sideways
    // drag below adds another 0.2 to make 0.4.
    EXPECT_NEAR (drive.getValue(), 0.2f, 1.0e-4f);

    dragKnob (driveKnob, { 50.0f, 0.0f });
    EXPECT_NEAR (drive.getValue(), 0.4f, 1.0e-4f);
}

TEST_F (EditorBindingTest, PickingAnItemWritesChoiceIndexItemIdMinusOne)
{
    Editor editor (processor);
    EditorView view (editor);

    struct Selector
    {
        juce::ComboBox* box;
        const char* parameterID;
        int numItems;
    };
    for (const auto& selector : { Selector { view.typeBox, "type", 7 }, Selector { view.lfoBox, "resonator", 5 } })
    {
        // Item 7 of the type box writes 6, and item 1 writes 0.
        for (int itemID = selector.numItems; itemID >= 1; --itemID)
        {
            selector.box->setSelectedId (itemID, juce::sendNotificationSync);
            EXPECT_EQ (plain (processor, selector.parameterID), (float) (itemID - 1))
                << selector.parameterID << " item " << itemID;
        }
    }
}

TEST_F (EditorBindingTest, HostChangesMoveTheControls)
{
    Editor editor (processor);
    EditorView view (editor);

    // From the message thread the attachments follow at once.
    setPlain (processor, "gain", 12.0f);
    setPlain (processor, "type", 4.0f);
    EXPECT_TRUE (nearPlain (view.knobs[8]->getValue(), 12.0));
    EXPECT_EQ (view.typeBox->getSelectedId(), 5);

    // From the audio thread they follow once the message thread has run.
    onAnotherThread ([&] {
        setPlain (processor, "lp_freq", 5000.0f);
        setPlain (processor, "resonator", 4.0f);
    });
    // The changes from the joined thread wait in the queue until this dispatch delivers them to
    // the controls.
    dispatchPendingMessages();
    EXPECT_TRUE (nearPlain (view.knobs[6]->getValue(), 5000.0));
    EXPECT_EQ (view.lfoBox->getSelectedId(), 5);
}

TEST_F (EditorBindingTest, HostChangeOfTypeOrTargetRefreshesOnTheMessageThreadOnly)
{
    Editor editor (processor);
    EditorView view (editor);

    for (const auto* id : { "type", "resonator" })
    {
        // Every caption and the type menu's first item become "?", so the checks below show
        // exactly which texts a refresh rewrote.
        scrambleRefreshedTexts (view);
        onAnotherThread ([&] {
            setPlain (processor, "type", 2.0f);
            setPlain (processor, "resonator", 1.0f);
            // The last call moves only the parameter named by id away from the value just set, so
            // each pass exercises that parameter's refresh.
            setPlain (processor, id, juce::String (id) == "type" ? 5.0f : 2.0f);
        });

        // Nothing was touched on the other thread.
        EXPECT_EQ (captionTexts (view), juce::StringArray::fromTokens ("? ? ? ? ? ? ? ? ? ?", false)) << id;
        EXPECT_EQ (view.typeBox->getItemText (0), "?") << id;

        dispatchPendingMessages();
        EXPECT_EQ (captionTexts (view), knobCaptions) << id;
        EXPECT_EQ (itemTexts (*view.typeBox), typeItems) << id;
        // The selected ID is the choice index plus one.
        EXPECT_EQ (view.typeBox->getSelectedId(), plain (processor, "type") + 1) << id;
        EXPECT_EQ (view.lfoBox->getSelectedId(), plain (processor, "resonator") + 1) << id;
    }
}

TEST_F (EditorBindingTest, OtherParametersPostNoRefresh)
{
    Editor editor (processor);
    EditorView view (editor);
    scrambleRefreshedTexts (view);

    for (int i = 0; i < EditorView::numKnobs; ++i)
        onAnotherThread ([&] { setPlain (processor, knobParameterIDs[i], 0.5f); });
    dispatchPendingMessages();

    EXPECT_EQ (view.captions[0]->getText(), "?");
    EXPECT_EQ (view.typeBox->getItemText (0), "?");
}

TEST_F (EditorBindingTest, PickingATargetRewritesCaptionsButNotTheTypeMenu)
{
    Editor editor (processor);
    EditorView view (editor);
    scrambleRefreshedTexts (view);

    // A pick made on the message thread rewrites the captions at once, while the type menu keeps
    // its scrambled item.
    view.lfoBox->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (captionTexts (view), knobCaptions);
    EXPECT_EQ (view.typeBox->getItemText (0), "?");
}

TEST_F (EditorBindingTest, RefreshWithNoTypeSelectedSelectsTheFirstItemSilently)
{
    setPlain (processor, "type", 3.0f);
    Editor editor (processor);
    EditorView view (editor);
    // Clearing the selection without notification leaves "type" at 3; the refresh from "resonator"
    // then selects item 1 for display without writing the parameter.
    view.typeBox->setSelectedId (0, juce::dontSendNotification);

    setPlain (processor, "resonator", 2.0f);
    dispatchPendingMessages();

    EXPECT_EQ (view.typeBox->getSelectedId(), 1);
    EXPECT_EQ (view.typeBox->getText(), "BRAIDS OD");
    EXPECT_EQ (plain (processor, "type"), 3.0f);
}

TEST_F (EditorBindingTest, ClosedEditorLeavesNoListenerBehind)
{
    // Three rounds each open an editor, pick an item and end with closeAndScribble, so a
    // registration left by any round would point into that memory.
    ScribbledEditorSlot slot;
    for (int i = 0; i < 3; ++i)
    {
        EditorView view (slot.open (processor));
        view.typeBox->setSelectedId (2, juce::sendNotificationSync);
        slot.closeAndScribble();
    }

    // A listener or attachment left registered would now call into zeroed memory: the test
    // program crashes, and the run fails.
    setPlain (processor, "type", 6.0f);
    setPlain (processor, "resonator", 4.0f);
    setPlain (processor, "hp_freq", 300.0f);
    dispatchPendingMessages();
}

TEST_F (EditorBindingTest, RefreshQueuedForAClosedEditorDoesNothing)
{
    ScribbledEditorSlot slot;
    slot.open (processor);
    onAnotherThread ([&] {
        // Twenty alternating changes queue refreshes while the editor is open; it is closed before
        // any of them runs.
        for (int i = 0; i < 20; ++i)
            setPlain (processor, i % 2 == 0 ? "type" : "resonator", (float) (i % 5));
    });
    slot.closeAndScribble();

    // The queued refreshes run now; they must see that the editor is gone.
    dispatchPendingMessages();

    Editor reopened (processor);
    EditorView view (reopened);
    // A fresh editor shows the value left by the last of the twenty changes.
    EXPECT_EQ (view.typeBox->getSelectedId(), plain (processor, "type") + 1);
}

TEST_F (EditorBindingTest, SurvivesAutomationFromAnotherThreadWhileOpeningAndClosing)
{
    std::atomic<bool> stop { false };
    std::thread automation ([&] {
        juce::Random random (42);
        const char* ids[] = { "type", "resonator", "hp_freq", "drive", "type", "resonator", "mix" };
        while (!stop.load())
        {
            for (const auto* id : ids)
                parameter (processor, id).setValueNotifyingHost (random.nextFloat());
            // About a block's time apart, as a host automates; the refreshes stay a short queue.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // The loop runs 150 open and close cycles against live automation. Each cycle dispatches at
    // most 200 messages, stopping early when the dispatch call returns false, and every tenth
    // cycle also paints the editor.
    for (int cycle = 0; cycle < 150; ++cycle)
    {
        Editor editor (processor);
        for (int i = 0; i < 200 && EditorTesting::dispatchNextMessageOnSystemQueue (true); ++i) {}
        if (cycle % 10 == 0)
            editor.createComponentSnapshot (editor.getLocalBounds());
    }

    stop = true;
    automation.join();
    dispatchPendingMessages();

    Editor editor (processor);
    EditorView view (editor);
    // With automation stopped and the queue drained, a new editor matches the processor's final
    // values and shows the normal captions.
    EXPECT_EQ (view.typeBox->getSelectedId(), plain (processor, "type") + 1);
    EXPECT_EQ (view.lfoBox->getSelectedId(), plain (processor, "resonator") + 1);
    EXPECT_EQ (captionTexts (view), knobCaptions);
}
