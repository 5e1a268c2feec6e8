// The twelve parameters as data (ID, name, range, step, skew, default, unit and choices), in the
// order of RawValues, and the one rule by which a plain value lands on a parameter's steps; in
// standard C++ only. The processor builds its parameters from this table, and the LV2 plug-in its
// control ports, their description and the values it hands the engine.
#pragma once

#include "EngineFormulas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace engine
{
    // Parameter IDs, declared once so that a typo is a compile error rather than a silent miss.
    // Saved projects, host automation and the LV2 port symbols refer to these strings: they never change.
    namespace parameterIds
    {
        inline constexpr const char* hpRes = "hp_res";
        inline constexpr const char* lpRes = "lp_res";
        inline constexpr const char* motion = "motion";
        inline constexpr const char* drive = "drive";
        inline constexpr const char* wide = "wide";
        inline constexpr const char* hpFreq = "hp_freq";
        inline constexpr const char* lpFreq = "lp_freq";
        inline constexpr const char* time = "time";
        inline constexpr const char* gain = "gain";
        inline constexpr const char* mix = "mix";
        inline constexpr const char* type = "type";
        inline constexpr const char* resonator = "resonator";
    }

    inline constexpr const char* driveTypeNames[] = { "Braids Overdrive", "Plaits Overdrive", "Warps Saturation",
                                                      "Warps Fold", "VCF Clip", "Plaits Shape", "Clean" };
    inline constexpr const char* modulationTargetNames[] = { "Radizaz", "HP Freq", "LP Freq", "Drive", "Wide" };

    struct ParameterInfo
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
        // The smallest change the parameter takes: a value lands on minimum + k * step (1 for a choice).
        float step;
        // How the editor's knob spreads the range over its travel (1: evenly; below 1: more travel low down).
        float skew;
        const char* unit; // "Hz", "dB", or empty
        const char* const* choices; // the names of a choice's items, in index order; null for a number
        int numChoices;

        bool isChoice() const noexcept { return choices != nullptr; }
        bool isFrequency() const noexcept { return std::strcmp (unit, "Hz") == 0; }
    };

    namespace parameterTableDetail
    {
        // Knobs without a unit move in hundredths.
        constexpr float unitStep = 0.01f;
        // Frequency knobs spend most of their travel low down, where the ear is most sensitive.
        constexpr float frequencyStep = 0.1f;
        constexpr float frequencySkew = 0.35f;
        constexpr float gainStep = 0.01f;

        constexpr ParameterInfo plain (const char* id, const char* name, float minimum, float maximum, float defaultValue)
        {
            return { id, name, minimum, maximum, defaultValue, unitStep, 1.0f, "", nullptr, 0 };
        }

        constexpr ParameterInfo frequency (const char* id, const char* name, float minimum, float defaultValue)
        {
            return { id, name, minimum, 22000.0f, defaultValue, frequencyStep, frequencySkew, "Hz", nullptr, 0 };
        }

        template <std::size_t count>
        constexpr ParameterInfo choice (const char* id, const char* name, const char* const (&items)[count], int defaultIndex)
        {
            return { id, name, 0.0f, (float) (count - 1), (float) defaultIndex, 1.0f, 1.0f, "", items, (int) count };
        }
    }

    // In the order of RawValues, which is the order hosts list them in.
    inline constexpr std::array<ParameterInfo, 12> parameterTable {
        parameterTableDetail::plain (parameterIds::hpRes, "HP RES", 0.0f, 1.0f, 0.0f),
        parameterTableDetail::plain (parameterIds::lpRes, "LP RES", 0.0f, 1.0f, 0.0f),
        parameterTableDetail::plain (parameterIds::motion, "MOTION", -1.0f, 1.0f, 0.0f),
        parameterTableDetail::plain (parameterIds::drive, "DRIVE", 0.0f, 1.0f, 0.0f),
        parameterTableDetail::plain (parameterIds::wide, "WIDE", 0.0f, 1.0f, 0.0f),
        parameterTableDetail::frequency (parameterIds::hpFreq, "HP FREQ", 0.0f, 0.0f),
        parameterTableDetail::frequency (parameterIds::lpFreq, "LP FREQ", 200.0f, 22000.0f),
        parameterTableDetail::plain (parameterIds::time, "TIME", -1.0f, 1.0f, 0.0f),
        { parameterIds::gain, "GAIN", -18.0f, 18.0f, 0.0f, parameterTableDetail::gainStep, 1.0f, "dB", nullptr, 0 },
        parameterTableDetail::plain (parameterIds::mix, "MIX", 0.0f, 1.0f, 1.0f),
        parameterTableDetail::choice (parameterIds::type, "TYPE", driveTypeNames, braidsOverdrive),
        parameterTableDetail::choice (parameterIds::resonator, "LFO", modulationTargetNames, targetBothFilters),
    };

    inline constexpr int numParameters = (int) parameterTable.size();
    static_assert (sizeof (RawValues) == numParameters * sizeof (float), "RawValues holds one value per parameter");

    using ParameterValues = std::array<float, numParameters>;

    // The table's position of an ID, or -1.
    inline int parameterIndexOf (const char* id) noexcept
    {
        for (int i = 0; i < numParameters; ++i)
            if (std::strcmp (parameterTable[(size_t) i].id, id) == 0)
                return i;
        return -1;
    }

    inline ParameterValues defaultParameterValues() noexcept
    {
        ParameterValues values {};
        for (int i = 0; i < numParameters; ++i)
            values[(size_t) i] = parameterTable[(size_t) i].defaultValue;
        return values;
    }

    // A plain value on the parameter's steps and within its range, as the processor's parameters
    // hold every value they are given: a number on the nearest step (halves up) in single
    // precision, then within the range's ends; a choice within its ends, then to the nearest index
    // (halves to even). A non-finite value has no nearest step: the caller keeps the value it had.
    inline float onParameterSteps (const ParameterInfo& p, float value) noexcept
    {
        if (p.isChoice())
            return std::nearbyint (std::min (p.maximum, std::max (p.minimum, value)));

        value = p.minimum + p.step * std::floor ((value - p.minimum) / p.step + 0.5f);
        return value <= p.minimum ? p.minimum : (value >= p.maximum ? p.maximum : value);
    }

    inline RawValues rawValuesOf (const ParameterValues& v) noexcept
    {
        return { v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11] };
    }
}
