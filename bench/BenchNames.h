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

    // The variants of our vector code that are measured: the one for the widest instruction set
    // that the CPU offers among those built in (AVX2 on x86-64), the one for the platform's
    // baseline (SSE2 on x86-64) and the plain C++ that other platforms run.
    inline constexpr const char* widest = "Ours";
    inline constexpr const char* baselineCode = "Baseline";
    inline constexpr const char* portableCode = "Portable";
    inline constexpr const char* variants[] = { widest, baselineCode, portableCode };

    inline std::string configuration (const std::string& variant, int type, const std::string& modulation, int blockSize)
    {
        return variant + "/" + driveTypes[type] + "/mod:" + modulation + blockSuffix (blockSize);
    }

    inline std::string ours (int type, const std::string& modulation, int blockSize)
    {
        return configuration (widest, type, modulation, blockSize);
    }

    inline std::string baseline (int type, const std::string& modulation, int blockSize)
    {
        return configuration (baselineCode, type, modulation, blockSize);
    }

    // The floor under a variant's cost: its filter recursion alone, both filters of both channels.
    inline std::string floor (const std::string& variant, int blockSize) { return "Floor/" + variant + blockSuffix (blockSize); }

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
