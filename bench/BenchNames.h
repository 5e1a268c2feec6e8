#pragma once

#include <string>

// Benchmark names, built in one place so the summary finds the runs it quotes.
namespace bench::names
{
    inline constexpr int numDriveTypes = 7;
    inline constexpr const char* driveTypes[numDriveTypes] = { "BraidsOD", "PlaitsOD", "WarpsSat", "WarpsFold",
                                                               "VCFClip", "PlaitsShape", "Clean" };
    inline constexpr int numTargets = 5;
    inline constexpr const char* targets[numTargets] = { "Radizaz", "HPFreq", "LPFreq", "Drive", "Wide" };
    inline constexpr const char* modulatorOff = "off";

    inline std::string blockSuffix (int blockSize) { return "/block:" + std::to_string (blockSize); }

    inline std::string ours (int type, const std::string& modulation, int blockSize)
    {
        return std::string ("Ours/") + driveTypes[type] + "/mod:" + modulation + blockSuffix (blockSize);
    }

    // The same configuration with the vector code for the x86-64 baseline (SSE2) instead of the
    // wider instruction sets that the CPU offers.
    inline std::string baseline (int type, const std::string& modulation, int blockSize)
    {
        return std::string ("Baseline/") + driveTypes[type] + "/mod:" + modulation + blockSuffix (blockSize);
    }

    inline std::string oursDefaults (int blockSize) { return "Ours/defaults" + blockSuffix (blockSize); }
    inline std::string oursClosed (int blockSize) { return "Ours/closed" + blockSuffix (blockSize); }

    inline constexpr const char* peerJuceDsp = "Peer/juce_dsp";
    inline constexpr const char* peerCalf = "Peer/calf_lv2";
    inline constexpr const char* peerMda = "Peer/mda_lv2";
    inline std::string peer (const char* which, int blockSize) { return which + blockSuffix (blockSize); }

    inline constexpr const char* creation = "Scale/create_and_prepare";
    inline constexpr const char* stateSave = "Scale/state_save";
    inline constexpr const char* stateLoad = "Scale/state_load";
    inline constexpr const char* editorOpen = "Scale/editor_open";
    inline constexpr const char* memory = "Scale/instance_memory";
    inline constexpr const char* memoryCounter = "bytes";
}
