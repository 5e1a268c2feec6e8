#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The framework's message manager must exist for parameter trees and listeners to behave as they
// do inside a host.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
