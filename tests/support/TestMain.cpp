#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The main of every test program that runs without a display of its own. The framework's message
// manager must exist, as a DAW's main thread has one: for parameter trees and listeners to behave
// as they do inside a host, and for the hosting layer.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
