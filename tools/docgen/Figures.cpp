#include "Figures.h"

#include "ProcessorRig.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace
{
    using Processor = DuzozodFiltersAudioProcessor;

    constexpr double pi = 3.14159265358979323846;
    constexpr double sampleRate = ProcessorRig::sampleRate;

    std::string numberLabel (double value)
    {
        std::ostringstream text;
        text << value;
        return text.str();
    }

    // "Braids Overdrive" becomes "braids_overdrive": column names without spaces.
    std::string slug (const juce::String& name)
    {
        return name.toLowerCase().replaceCharacter (' ', '_').toStdString();
    }

    double rms (const std::vector<double>& values)
    {
        double sum = 0.0;
        for (double v : values)
            sum += v * v;
        return std::sqrt (sum / (double) values.size());
    }

    //==========================================================================================
    // Filters: magnitude from the impulse response of a processor with one filter in action.

    // The impulse is small so that nothing clips (input limiter, the filters' memory clamps) and
    // so that the ringing after it, when the input is silent, stays far below the runaway guard,
    // which would otherwise silence the filter and cut the response short.
    constexpr float impulseLevel = 0.01f;
    constexpr float runawayGuardLevel = 0.25f;
    constexpr int impulseLength = 32768; // 0.74 s: the slowest, most resonant filter here has long died away
    constexpr double decayedBelow = 1.0e-12; // share of the response's energy allowed in its last tenth

    struct FilterSetting
    {
        bool highPass;
        float cutoffHz, resonance;

        std::string columnName() const
        {
            return std::string (highPass ? "hp_" : "lp_") + numberLabel (cutoffHz) + "hz_res" + numberLabel (resonance) + "_db";
        }
    };

    void requireCleanImpulseResponse (const std::vector<float>& response, const FilterSetting& setting)
    {
        double total = 0.0, tail = 0.0;
        float loudestRinging = 0.0f;
        for (size_t n = 0; n < response.size(); ++n)
        {
            total += (double) response[n] * response[n];
            if (n >= response.size() * 9 / 10)
                tail += (double) response[n] * response[n];
            if (n > 0)
                loudestRinging = std::max (loudestRinging, std::abs (response[n]));
        }

        if (loudestRinging >= runawayGuardLevel)
            throw std::runtime_error (setting.columnName() + ": the ringing reaches the runaway guard");
        if (tail > decayedBelow * total)
            throw std::runtime_error (setting.columnName() + ": the impulse response has not died away");
    }

    // |H(f)| by direct evaluation of the response's Fourier sum at one frequency.
    double magnitudeAt (const std::vector<float>& response, double frequencyHz)
    {
        const auto step = std::polar (1.0, -2.0 * pi * frequencyHz / sampleRate);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (float h : response)
        {
            sum += (double) h * phasor;
            phasor *= step;
        }
        return std::abs (sum) / impulseLevel;
    }

    std::vector<double> measuredMagnitudesDb (const FilterSetting& setting, const std::vector<double>& frequencies)
    {
        ProcessorRig rig ({ { setting.highPass ? ParamID::hpFreq : ParamID::lpFreq, setting.cutoffHz },
                            { setting.highPass ? ParamID::hpRes : ParamID::lpRes, setting.resonance } });

        std::vector<float> left ((size_t) impulseLength, 0.0f);
        left[0] = impulseLevel;
        auto right = left;
        rig.process (left, right);
        requireCleanImpulseResponse (left, setting);

        std::vector<double> magnitudes;
        for (double f : frequencies)
            magnitudes.push_back (20.0 * std::log10 (magnitudeAt (left, f)));
        return magnitudes;
    }

    // 20 Hz to 20 kHz, evenly spaced on a logarithmic axis.
    std::vector<double> responseFrequencies()
    {
        constexpr int points = 241;
        std::vector<double> frequencies;
        for (int k = 0; k < points; ++k)
            frequencies.push_back (20.0 * std::pow (1000.0, (double) k / (points - 1)));
        return frequencies;
    }

    //==========================================================================================
    // Modulator: the low-pass coefficient read back from the filter's memory, sample by sample.

    constexpr float fullDepth = 1.0f;
    constexpr int probesPerCycle = 100;
    constexpr int cyclesShown = 2;
    constexpr double modulationOctaves = 2.25; // the coefficient's swing at full depth, per unit of modulator value
    constexpr double smallestUsableMemory = 1.0e-3;

    // Deterministic noise whose samples lie between 0.1 and 0.5 in magnitude: never near zero, so
    // the runaway guard (which acts only on a silent input) cannot fire, and well inside the
    // limiter, so that the filter's memories move on every sample and are never clamped.
    class ProbeNoise
    {
    public:
        float next() noexcept
        {
            const float magnitude = 0.1f + 0.4f * uniform();
            return uniform() < 0.5f ? -magnitude : magnitude;
        }

        void fill (float* samples, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                samples[i] = next();
        }

    private:
        float uniform() noexcept
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return (float) (state >> 8) * (1.0f / 16777216.0f);
        }

        std::uint32_t state = 0x2545F491u;
    };

    // Runs a number of noise samples through the rig in host-sized blocks.
    void feedNoise (ProcessorRig& rig, ProbeNoise& noise, long long numSamples)
    {
        float left[ProcessorRig::hostBlockSize], right[ProcessorRig::hostBlockSize];
        while (numSamples > 0)
        {
            const int n = (int) std::min<long long> (numSamples, ProcessorRig::hostBlockSize);
            noise.fill (left, n);
            std::copy (left, left + n, right);
            rig.processBlock (left, right, n);
            numSamples -= n;
        }
    }

    // Processes one single-sample block and reads back, from the left low-pass filter's memory,
    // the coefficient g that the step used: it moves the second integrator by g times the old band
    // memory and the first integrator by g times the high-pass term; whichever factor is larger
    // gives the more precise reading.
    double probeLowPassCoefficient (ProcessorRig& rig, ProbeNoise& noise, float damping)
    {
        const auto before = rig.snapshot().lowPass[0];
        float left = noise.next(), right = left;
        const float input = left;
        rig.processBlock (&left, &right, 1);
        const auto after = rig.snapshot().lowPass[0];

        if (std::abs (after.low) >= 1.0f || std::abs (after.band) >= 2.0f)
            throw std::runtime_error ("modulator probe: the low-pass memory reached its clamp");

        const float highPassTerm = (input - before.band * damping) - after.low;
        const bool readLow = std::abs (before.band) >= std::abs (highPassTerm);
        const double factor = readLow ? before.band : highPassTerm;
        if (std::abs (factor) < smallestUsableMemory)
            throw std::runtime_error ("modulator probe: the filter's memories are too small to read");

        const double change = readLow ? (double) after.low - before.low : (double) after.band - before.band;
        return change / factor;
    }

    // The cutoff that the coefficient g = 2 sin(pi fc / fs) stands for.
    double cutoffForCoefficient (double g)
    {
        return sampleRate * std::asin (g / 2.0) / pi;
    }

    // The modulator's period in samples at a "TIME" setting, from how far one block moves its phase.
    double measuredPeriodInSamples (float time)
    {
        ProcessorRig rig ({ { ParamID::motion, fullDepth }, { ParamID::time, time } });
        std::vector<float> silence ((size_t) ProcessorRig::hostBlockSize, 0.0f);
        auto right = silence;
        rig.processBlock (silence.data(), right.data(), ProcessorRig::hostBlockSize);
        const double increment = rig.snapshot().lfoPhase / (double) ProcessorRig::hostBlockSize;
        return 2.0 * pi / increment;
    }

    struct ModulationSweep
    {
        std::vector<double> seconds, coefficients;
    };

    // The low-pass coefficient at evenly spaced probe points over two of the modulator's cycles,
    // with the modulator at full depth on the low-pass filter alone.
    ModulationSweep sweepLowPass (float time, float lowPassHz, double periodInSamples)
    {
        const float lowPassOnly = ProcessorRig ({}).choiceValue (ParamID::resonator, "LP Freq");
        ProcessorRig rig ({ { ParamID::lpFreq, lowPassHz }, { ParamID::motion, fullDepth }, { ParamID::time, time }, { ParamID::resonator, lowPassOnly } });
        const float damping = Processor::filterDamping (0.0f);
        ProbeNoise noise;

        ModulationSweep sweep;
        long long position = 0;
        for (int k = 0; k <= probesPerCycle * cyclesShown; ++k)
        {
            const auto probeAt = (long long) std::llround (k * periodInSamples / probesPerCycle);
            feedNoise (rig, noise, probeAt - position);
            sweep.seconds.push_back ((double) probeAt / sampleRate);
            sweep.coefficients.push_back (probeLowPassCoefficient (rig, noise, damping));
            position = probeAt + 1;
        }
        return sweep;
    }

    double unmodulatedLowPassCoefficient (float lowPassHz)
    {
        ProcessorRig rig ({ { ParamID::lpFreq, lowPassHz } });
        ProbeNoise noise;
        feedNoise (rig, noise, ProcessorRig::hostBlockSize);
        return probeLowPassCoefficient (rig, noise, Processor::filterDamping (0.0f));
    }

    //==========================================================================================
    // Width: mid and side levels of test signals after the width stage.

    constexpr double testToneHz = 1000.0;
    constexpr int toneLength = 44100; // exactly 1000 cycles of the test tone

    struct WidthTestSignal
    {
        const char* name;
        float leftPeak, rightPeak; // a 1 kHz sine in each channel, with these peaks and signs
    };

    // Peaks chosen so that the widest setting shows the output limiter on one signal only: the
    // side signal grows up to 4.1 times while each channel also loses part of the other.
    constexpr WidthTestSignal widthTestSignals[] = {
        { "centred", 0.5f, 0.5f },
        { "left_only", 0.5f, 0.0f },
        { "anti_phase", 0.2f, -0.2f },
    };

    std::pair<double, double> midAndSideLevels (const WidthTestSignal& signal, float wide)
    {
        std::vector<float> left ((size_t) toneLength), right ((size_t) toneLength);
        for (int n = 0; n < toneLength; ++n)
        {
            const double tone = std::sin (2.0 * pi * testToneHz * n / sampleRate);
            left[(size_t) n] = (float) (signal.leftPeak * tone);
            right[(size_t) n] = (float) (signal.rightPeak * tone);
        }

        ProcessorRig rig ({ { ParamID::wide, wide } });
        rig.process (left, right);

        std::vector<double> mid, side;
        for (size_t n = 0; n < left.size(); ++n)
        {
            mid.push_back (((double) left[n] + right[n]) * 0.5);
            side.push_back (((double) left[n] - right[n]) * 0.5);
        }
        return { rms (mid), rms (side) };
    }
}

//==============================================================================================
Table driveCurves()
{
    constexpr int pointsPerUnit = 200;
    constexpr float drives[] = { 0.25f, 0.5f, 1.0f };
    const auto typeNames = ProcessorRig ({}).choiceNames (ParamID::type);

    Table table { "drive-curves.tsv", { "input" }, {} };
    for (const auto& type : typeNames)
        for (float drive : drives)
            table.columns.push_back (slug (type) + "_drive" + numberLabel (drive));

    for (int i = -pointsPerUnit; i <= pointsPerUnit; ++i)
    {
        const float x = (float) i / (float) pointsPerUnit;
        std::vector<double> row { x };
        for (int type = 0; type < typeNames.size(); ++type)
            for (float drive : drives)
                row.push_back (Processor::foldTypeProcess (x, drive, type));
        table.addRow (std::move (row));
    }
    return table;
}

Table filterResponses()
{
    std::vector<FilterSetting> settings;
    for (float cutoff : { 100.0f, 300.0f, 1000.0f, 3000.0f, 10000.0f })
        settings.push_back ({ true, cutoff, 0.0f });
    for (float cutoff : { 300.0f, 1000.0f, 3000.0f, 10000.0f })
        settings.push_back ({ false, cutoff, 0.0f });
    for (bool highPass : { true, false })
        for (float resonance : { 0.25f, 0.5f, 0.75f, 1.0f })
            settings.push_back ({ highPass, 1000.0f, resonance });

    const auto frequencies = responseFrequencies();
    std::vector<std::pair<std::string, std::vector<double>>> columns { { "frequency_hz", frequencies } };
    for (const auto& setting : settings)
        columns.push_back ({ setting.columnName(), measuredMagnitudesDb (setting, frequencies) });
    return Table::fromColumns ("filter-response.tsv", columns);
}

Table lowPassModulation()
{
    constexpr float times[] = { -1.0f, 0.0f, 1.0f };
    constexpr float lowPassCutoffs[] = { 1000.0f, 3000.0f };
    const double restingCoefficient = unmodulatedLowPassCoefficient (lowPassCutoffs[0]);

    std::vector<std::pair<std::string, std::vector<double>>> columns;
    for (float time : times)
    {
        const std::string prefix = "time" + numberLabel (time) + "_";
        const double period = measuredPeriodInSamples (time);

        std::vector<ModulationSweep> sweeps;
        for (float cutoff : lowPassCutoffs)
            sweeps.push_back (sweepLowPass (time, cutoff, period));

        // The low-pass coefficient is divided by 2^(2.25 x) for a modulator value x, so the value
        // comes back as the coefficient's fall in octaves over 2.25, read where it is not clamped.
        std::vector<double> modulatorValue;
        for (double g : sweeps[0].coefficients)
            modulatorValue.push_back (std::log2 (restingCoefficient / g) / modulationOctaves);

        columns.push_back ({ prefix + "seconds", sweeps[0].seconds });
        columns.push_back ({ prefix + "modulator", modulatorValue });
        for (size_t c = 0; c < sweeps.size(); ++c)
        {
            std::vector<double> cutoffs;
            for (double g : sweeps[c].coefficients)
                cutoffs.push_back (cutoffForCoefficient (g));
            columns.push_back ({ prefix + "cutoff_at_lp" + numberLabel (lowPassCutoffs[c]) + "_hz", cutoffs });
        }
    }
    return Table::fromColumns ("modulator.tsv", columns);
}

Table widthLevels()
{
    constexpr int steps = 20;

    Table table { "width.tsv", { "wide" }, {} };
    for (const auto& signal : widthTestSignals)
    {
        table.columns.push_back (std::string (signal.name) + "_mid_rms");
        table.columns.push_back (std::string (signal.name) + "_side_rms");
    }

    for (int step = 0; step <= steps; ++step)
    {
        const float wide = (float) step / (float) steps;
        std::vector<double> row { wide };
        for (const auto& signal : widthTestSignals)
        {
            const auto [mid, side] = midAndSideLevels (signal, wide);
            row.push_back (mid);
            row.push_back (side);
        }
        table.addRow (std::move (row));
    }
    return table;
}

std::vector<Table> allFigureData()
{
    return { driveCurves(), filterResponses(), lowPassModulation(), widthLevels() };
}
