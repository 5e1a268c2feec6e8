#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The framework's hosting layer needs its message manager, as a DAW's main thread has one.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
