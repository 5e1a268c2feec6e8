#include "PluginEditor.h"
#include "ProcessorSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace processor_support;

// The threads of a real session at once: the audio thread processes blocks, a host thread
// automates all twelve parameters, another saves and loads state (good blobs and hostile ones),
// and the message thread opens, paints and closes the editor. Run in a ThreadSanitizer build
// (tools/sanitize.sh) this shows any data race between them; in every build it shows that no
// thread stalls the others and that nothing out of range comes out.
namespace
{
    constexpr int blockSize = 128;
    constexpr auto runTime = std::chrono::milliseconds (1500);
    constexpr auto automationInterval = std::chrono::milliseconds (1);
    // Each thread should do at least this much before the session ends, however slow the machine
    // (a sanitizer build on two busy cores opens an editor in about half a second). The session
    // runs on past its time until they all have, but for no longer than the patience: a thread
    // that has not done its share by then is stalled, and the counts checked at the end say so.
    constexpr int minimumRounds = 10;
    constexpr int minimumEditors = 4;
    constexpr auto patience = std::chrono::seconds (30);
    // Once told to stop, the threads finish their current call; one that takes longer is stuck.
    constexpr auto timeToFinishAfterStop = std::chrono::seconds (60);

    // A blob setting every parameter somewhere in (and sometimes beyond) its range, or one the
    // loader must refuse or repair.
    juce::MemoryBlock blobFor (juce::Random& random)
    {
        if (random.nextInt (4) == 0)
            return envelope (random.nextBool() ? "<PARAMETERS><PARAM id=\"drive\" value=\"nan\"/></PARAMETERS>"
                                               : "<PARAMETERS>" + juce::String::repeatedString ("<a>", 5000));

        juce::String children;
        for (const auto* id : allParameterIDs)
            children << "<PARAM id=\"" << id << "\" value=\"" << (random.nextDouble() * 30000.0 - 5000.0) << "\"/>";
        return envelope ("<PARAMETERS>" + children + "</PARAMETERS>");
    }

    struct Counters
    {
        std::atomic<int> blocks { 0 }, badSamples { 0 }, automations { 0 }, stateLoads { 0 }, editors { 0 };
    };

    class StressSession
    {
    public:
        explicit StressSession (Processor& processor) : p (processor) {}

        void start()
        {
            deadline = juce::Time::getMillisecondCounter() + (juce::uint32) runTime.count();
            lastChance = deadline + (juce::uint32) std::chrono::milliseconds (patience).count();
            threads.emplace_back ([this] { audioThread(); });
            threads.emplace_back ([this] { automationThread(); });
            threads.emplace_back ([this] { stateThread(); });
            juce::MessageManager::callAsync ([this] { editorStep (0); });
        }

        const Counters& counters() const { return count; }

    private:
        bool running() const { return !stop.load(); }

        void audioThread()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            float phase = 0.0f;

            while (running())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, std::sin (phase + (float) i * 0.05f) * 1.1f);
                phase += 0.3f;

                p.processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        if (const float s = buffer.getSample (c, i); !(std::isfinite (s) && std::abs (s) <= 1.0f))
                            ++count.badSamples;
                ++count.blocks;
            }
        }

        // A host automates once per block or so. Without a pause, each change of "type" and
        // "resonator" posts an editor refresh faster than the message thread can run them.
        void automationThread()
        {
            juce::Random random (1);
            while (running())
            {
                for (auto* param : p.getParameters())
                    param->setValueNotifyingHost (random.nextFloat());
                ++count.automations;
                std::this_thread::sleep_for (automationInterval);
            }
        }

        void stateThread()
        {
            juce::Random random (2);
            while (running())
            {
                const auto saved = savedState (p);
                loadState (p, random.nextBool() ? saved : blobFor (random));
                ++count.stateLoads;
            }
        }

        // On the message thread: open an editor (as a host does, or directly), paint it, let the
        // queue run, close it, and go again until the session is over.
        void editorStep (int round)
        {
            const auto now = juce::Time::getMillisecondCounter();
            if ((now >= deadline && everyThreadHasWorked()) || now >= lastChance)
            {
                finish();
                return;
            }

            std::unique_ptr<juce::AudioProcessorEditor> editor (round % 2 == 0 ? p.createEditorIfNeeded() : p.createEditor());
            editor->createComponentSnapshot (editor->getLocalBounds());
            ++count.editors;

            juce::MessageManager::callAsync ([this, round, e = editor.release()] {
                delete e;
                editorStep (round + 1);
            });
        }

        bool everyThreadHasWorked() const
        {
            return count.blocks > minimumRounds && count.automations > minimumRounds
                && count.stateLoads > minimumRounds && count.editors >= minimumEditors;
        }

        void finish()
        {
            stop = true;
            for (auto& t : threads)
                t.join();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        Processor& p;
        Counters count;
        std::atomic<bool> stop { false };
        juce::uint32 deadline = 0, lastChance = 0;
        std::vector<std::thread> threads;
    };
}

TEST (ThreadStress, AudioAutomationStateAndEditorAtOnce)
{
    Processor p;
    p.prepareToPlay (48000.0, blockSize);

    // The editor under stress must be ours, which listens through the parameter tree's locked
    // lists only. The framework's generic editor registers with the processor's own listener
    // list, which AudioProcessorParameter::sendValueChangedMessageToListeners reads without that
    // list's lock (JUCE 7.0.5): automation while it opens is a use-after-free inside the framework.
    {
        const std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (dynamic_cast<DuzozodFiltersAudioProcessorEditor*> (editor.get()), nullptr);
    }

    StressSession session (p);
    session.start();

    // The message thread's own loop, as in a host; the session stops it when it is done. A
    // watchdog ends a session that hangs instead of letting the test run forever.
    std::atomic<bool> finished { false };
    std::thread watchdog ([&finished] {
        const auto giveUp = std::chrono::steady_clock::now() + runTime + patience + timeToFinishAfterStop;
        while (!finished && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        if (!finished)
        {
            ADD_FAILURE() << "The session did not finish: a thread is stuck";
            std::abort();
        }
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    finished = true;
    watchdog.join();

    const auto& c = session.counters();
    EXPECT_EQ (c.badSamples.load(), 0);
    EXPECT_GT (c.blocks.load(), minimumRounds);
    EXPECT_GT (c.automations.load(), minimumRounds);
    EXPECT_GT (c.stateLoads.load(), minimumRounds);
    EXPECT_GE (c.editors.load(), minimumEditors);

    for (auto* param : p.getParameters())
    {
        EXPECT_TRUE (std::isfinite (param->getValue()));
        EXPECT_GE (param->getValue(), 0.0f);
        EXPECT_LE (param->getValue(), 1.0f);
    }
    std::printf ("blocks %d, automation rounds %d, state loads %d, editors %d\n", c.blocks.load(),
                 c.automations.load(), c.stateLoads.load(), c.editors.load());
}
