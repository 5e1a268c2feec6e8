// The vector engine's code (its open block, the steps of a chunk, the memo, the kernel table with
// its choice of instruction set, and the vector passes in the order a chunk runs them), which may
// use EngineFormulas.h, BlockMaths.h, StereoPair.h and the processor's filter memory record.
#include "VectorEngine.h"

#include "BlockMaths.h"
#include "StereoPair.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace engine
{
    namespace
    {
        // The drive stage's block values: the limited type and drive, and the normaliser of the tanh
        // curve, computed once per block unless the modulator moves the drive sample by sample.
        struct ShaperPass
        {
            DriveType type;
            float gain;
            float drive;
            float braidsNormaliser;
            const float* driveAt; // per-sample drive amounts, or nullptr when the drive is fixed
            const float* braidsNormaliserAt; // with them, the tanh curve's normaliser per sample
        };

        // Both channels' filters, the runaway guard and the mix, one sample index at a time, with the
        // two channels side by side in one StereoPair: they share the coefficients and have no data in
        // common, so their recursions advance together instead of one after the other.
        struct FilterPass
        {
            const float* dry[2];
            const float* shaped[2];
            const float* hpCoefficient;
            const float* lpCoefficient;
            float hpDamping, lpDamping, mix;
            float* out[2];
            VectorEngine::SvfState* hp; // both channels' memories, updated in place
            VectorEngine::SvfState* lp;
        };

        // The passes over one chunk, defined at the end of this file in the order a chunk runs them.
        DUZOZOD_ALWAYS_INLINE void modulatorBody (float* lfo, int start, int length, float increment, float startPhase,
                                                  float polarity, float depth) noexcept;
        DUZOZOD_ALWAYS_INLINE void powersOfTwoBody (const float* lfo, float* factor, int length) noexcept;
        DUZOZOD_ALWAYS_INLINE void driveBody (const float* lfo, float drive, float* driveAt, float* braidsNormaliserAt,
                                              int length) noexcept;
        DUZOZOD_ALWAYS_INLINE void shapeBody (const ShaperPass&, const float* input, float* dry, float* shaped,
                                              int length) noexcept;
        DUZOZOD_ALWAYS_INLINE void filtersBody (const FilterPass&, bool highPassOn, bool lowPassOn, int length) noexcept;
        DUZOZOD_ALWAYS_INLINE void widenBody (float* left, float* right, const float* widthAt, float width,
                                              int length) noexcept;
        DUZOZOD_ALWAYS_INLINE void tanhBody (const float* input, float* output, int length) noexcept;
        DUZOZOD_ALWAYS_INLINE void recursionBody (float* left, float* right, int length, const BlockSettings&,
                                                  VectorEngine::SvfState* hp, VectorEngine::SvfState* lp) noexcept;

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define DUZOZOD_HAS_WIDE_KERNELS 1
#else
#define DUZOZOD_HAS_WIDE_KERNELS 0
#endif

        // Each pass is compiled twice from its one body: for the baseline instruction set and (on
        // x86-64 with GCC or Clang) for AVX2, chosen at run time when the CPU has it.
        template <auto body>
        struct Compiled;

        template <typename... Args, void (*body) (Args...) noexcept>
        struct Compiled<body>
        {
            static void baseline (Args... args) noexcept { body (args...); }

#if DUZOZOD_HAS_WIDE_KERNELS
            __attribute__ ((target ("avx2"))) static void wide (Args... args) noexcept
            {
                body (args...);
            }
#endif
        };

        std::atomic<bool> wideKernelsAllowed { true };

        float braidsNormaliserOf (float drive, float) noexcept
        {
            return std::tanh (braidsGain (drive));
        }
    }

    struct VectorEngine::ChunkKernels
    {
        decltype (&modulatorBody) modulatorValues;
        decltype (&powersOfTwoBody) modulationFactors;
        decltype (&driveBody) modulatedDrive;
        decltype (&shapeBody) shape;
        decltype (&filtersBody) filters;
        decltype (&widenBody) widen;
        decltype (&tanhBody) tanh;
        decltype (&recursionBody) recursion;
    };

    // What every chunk of one open block shares.
    struct VectorEngine::ChunkPlan
    {
        ShaperPass shaper;
        bool widthStage;
        const float* widthAt; // per-sample widths, or nullptr when the width is fixed
        SvfState* highPass;
        SvfState* lowPass;
    };

    //==============================================================================
    VectorEngine::VectorEngine() noexcept
        : kernels (chooseKernels())
    {
    }

    const VectorEngine::ChunkKernels& VectorEngine::chooseKernels() noexcept
    {
        return kernelsFor (wideKernelsAllowed.load() ? InstructionSet::widestAvailable : InstructionSet::baseline);
    }

    const VectorEngine::ChunkKernels& VectorEngine::kernelsFor (InstructionSet set) noexcept
    {
        static constexpr ChunkKernels baseline { Compiled<modulatorBody>::baseline, Compiled<powersOfTwoBody>::baseline,
                                                 Compiled<driveBody>::baseline, Compiled<shapeBody>::baseline,
                                                 Compiled<filtersBody>::baseline, Compiled<widenBody>::baseline,
                                                 Compiled<tanhBody>::baseline, Compiled<recursionBody>::baseline };

#if DUZOZOD_HAS_WIDE_KERNELS
        static constexpr ChunkKernels wide { Compiled<modulatorBody>::wide, Compiled<powersOfTwoBody>::wide,
                                             Compiled<driveBody>::wide, Compiled<shapeBody>::wide,
                                             Compiled<filtersBody>::wide, Compiled<widenBody>::wide,
                                             Compiled<tanhBody>::wide, Compiled<recursionBody>::wide };
        __builtin_cpu_init(); // harmless when done already; needed if a host constructs us from a static initialiser
        if (set == InstructionSet::widestAvailable && __builtin_cpu_supports ("avx2"))
            return wide;
#else
        (void) set;
#endif

        return baseline;
    }

    void VectorEngine::allowWideInstructionSets (bool allowed) noexcept
    {
        wideKernelsAllowed.store (allowed);
    }

    void VectorEngine::filtersAlone (InstructionSet set, float* const channels[2], int numSamples, const BlockSettings& b,
                                     SvfState (&highPass)[2], SvfState (&lowPass)[2]) noexcept
    {
        kernelsFor (set).recursion (channels[0], channels[1], numSamples, b, highPass, lowPass);
    }

    void VectorEngine::tanhOfEach (InstructionSet set, const float* input, float* output, int length) noexcept
    {
        kernelsFor (set).tanh (input, output, length);
    }

    //==============================================================================
    float VectorEngine::blockValue (BlockValue which, float rawValue, BlockValueFormula formula, float sampleRate) noexcept
    {
        return remember (memos[(int) which], rawValue, formula, sampleRate);
    }

    void VectorEngine::forgetBlockValues() noexcept
    {
        for (auto& memo : memos)
            memo = {};
        braidsNormaliserMemo = {};
    }

    float VectorEngine::remember (Memo& memo, float key, BlockValueFormula formula, float sampleRate) noexcept
    {
        std::uint32_t keyBits;
        std::memcpy (&keyBits, &key, sizeof key);

        if (!memo.valid || memo.keyBits != keyBits)
            memo = { keyBits, formula (key, sampleRate), true };

        return memo.value;
    }

    //==============================================================================
    void VectorEngine::processOpenBlock (float* const channels[2], int numSamples, const BlockSettings& b,
                                         SvfState (&highPass)[2], SvfState (&lowPass)[2]) noexcept
    {
        const bool driveModulated = b.modulates (targetDrive);
        const bool widthModulated = b.modulates (targetWidth);
        const float fixedDrive = clampTo (finiteOrZero (b.drive), 0.0f, 1.0f);
        // With a fixed drive at or below the threshold every type passes the limited sample through,
        // which is what the clean type does.
        const bool bypassed = !driveModulated && !(fixedDrive > driveBypassThreshold);

        ChunkPlan plan;
        plan.shaper.type = bypassed ? clean : driveTypeOf (b.type);
        plan.shaper.gain = b.gain;
        plan.shaper.drive = fixedDrive;
        plan.shaper.braidsNormaliser = remember (braidsNormaliserMemo, fixedDrive, braidsNormaliserOf, 0.0f);
        plan.shaper.driveAt = driveModulated ? scratch.drive : nullptr;
        plan.shaper.braidsNormaliserAt = scratch.braidsNormaliser;
        plan.widthStage = b.widthStageRuns();
        plan.widthAt = widthModulated ? scratch.width : nullptr;
        plan.highPass = highPass;
        plan.lowPass = lowPass;

        for (int start = 0; start < numSamples; start += maxChunkSize)
        {
            float* const chunk[2] = { channels[0] + start, channels[1] + start };
            processChunk (chunk, start, std::min (maxChunkSize, numSamples - start), b, plan);
        }
    }

    void VectorEngine::processChunk (float* const out[2], int start, int length, const BlockSettings& b,
                                     const ChunkPlan& plan) noexcept
    {
        fillModulatedValues (start, length, b);

        for (int channel = 0; channel < 2; ++channel)
            kernels.shape (plan.shaper, out[channel], scratch.dry[channel], scratch.shaped[channel], length);

        FilterPass filters { { scratch.dry[0], scratch.dry[1] }, { scratch.shaped[0], scratch.shaped[1] }, scratch.hpCoefficient, scratch.lpCoefficient, b.hpDamping, b.lpDamping, b.mix, { out[0], out[1] }, plan.highPass, plan.lowPass };
        kernels.filters (filters, b.highPassOn, b.lowPassOn, length);

        if (plan.widthStage)
            kernels.widen (out[0], out[1], plan.widthAt, b.wide, length);
    }

    // The modulator's values for every sample index of the chunk, as the per-sample chain has them.
    void VectorEngine::fillModulatedValues (int start, int length, const BlockSettings& b) noexcept
    {
        const bool moveHighPass = b.movesHighPass();
        const bool moveLowPass = b.movesLowPass();

        if (b.modulatorOn)
            kernels.modulatorValues (scratch.lfo, start, length, b.increment, b.startPhase, b.polarity, b.depth);

        // One factor per sample index for both channels, as exp2f gives it.
        float* const factor = scratch.factor;
        if (moveHighPass || moveLowPass)
        {
            kernels.modulationFactors (scratch.lfo, factor, length);
            for (int i = 0; i < length; ++i)
                if (std::isnan (factor[i]))
                    factor[i] = modulationFactor (scratch.lfo[i]);
        }

        if (moveHighPass)
            for (int i = 0; i < length; ++i)
                scratch.hpCoefficient[i] = modulatedHighPassCoefficient (b.hpCoefficient, factor[i]);
        else
            std::fill_n (scratch.hpCoefficient, length, b.hpCoefficient);

        if (moveLowPass)
            for (int i = 0; i < length; ++i)
                scratch.lpCoefficient[i] = modulatedLowPassCoefficient (b.lpCoefficient, factor[i]);
        else
            std::fill_n (scratch.lpCoefficient, length, b.lpCoefficient);

        if (b.modulates (targetDrive))
            kernels.modulatedDrive (scratch.lfo, b.drive, scratch.drive,
                                    driveTypeOf (b.type) == braidsOverdrive ? scratch.braidsNormaliser : nullptr, length);

        if (b.modulates (targetWidth))
            for (int i = 0; i < length; ++i)
                scratch.width[i] = modulatedWidth (scratch.lfo[i], b.wide);
    }

    //==============================================================================
    // The passes, in the order a chunk runs them.
    namespace
    {
        DUZOZOD_ALWAYS_INLINE void modulatorBody (float* lfo, int start, int length, float increment, float startPhase,
                                                  float polarity, float depth) noexcept
        {
            for (int i = 0; i < length; ++i)
                lfo[i] = modulatorValue (start + i, increment, startPhase, polarity, depth);
        }

        // The factor 2^(2.25 lfo) by which the modulator moves the filter coefficients, per sample
        // index, exactly as the C library's exp2f gives it. The power is computed in double precision
        // (relative error about 2e-11) and rounded to float. Wherever a band of a billionth either side
        // of it rounds to one float, the exact power, being inside the band, is at least that far from
        // a rounding boundary, so a correctly rounded exp2f returns that float too (and the library's,
        // at most 0.502 units in the last place off, can only round differently much closer to a
        // boundary). Elsewhere, and for NaN, the factor is left as NaN for the caller to fill in with
        // the library's own exp2f: a handful of indices in a thousand.
        DUZOZOD_ALWAYS_INLINE void powersOfTwoBody (const float* lfo, float* factor, int length) noexcept
        {
            constexpr double band = 1.0e-9;
            constexpr double beyondFloatRange = 200.0; // 2^200 rounds to infinity as a float, 2^-200 to 0

            for (int i = 0; i < length; ++i)
            {
                const double exponent = (double) (lfo[i] * modulationOctaves);
                const double power = exp2Double (std::min (beyondFloatRange, std::max (-beyondFloatRange, exponent)));
                const float below = (float) (power * (1.0 - band));
                const float above = (float) (power * (1.0 + band));
                // A NaN exponent gives a settled-looking 0 from the clamp; it is sent to the library too.
                const float settled = below == above ? below : std::numeric_limits<float>::quiet_NaN();
                factor[i] = exponent == exponent ? settled : (float) exponent;
            }
        }

        // The modulated drive per sample index, and (for the tanh curve, when braidsNormaliserAt is
        // given) its normaliser, shared by both channels. The drive comes out limited to [0, 1]
        // already, as the drive stage would limit it.
        DUZOZOD_ALWAYS_INLINE void driveBody (const float* lfo, float drive, float* driveAt, float* braidsNormaliserAt,
                                              int length) noexcept
        {
            for (int i = 0; i < length; ++i)
                driveAt[i] = modulatedDrive (lfo[i], drive);

            if (braidsNormaliserAt != nullptr)
                for (int i = 0; i < length; ++i)
                    braidsNormaliserAt[i] = blockTanh (braidsGain (driveAt[i]));
        }

        template <bool perSampleDrive>
        DUZOZOD_ALWAYS_INLINE void shapeByType (const ShaperPass&, const float* input, float* dry, float* shaped,
                                                int length) noexcept;

        DUZOZOD_ALWAYS_INLINE void shapeBody (const ShaperPass& pass, const float* input, float* dry, float* shaped,
                                              int length) noexcept
        {
            if (pass.driveAt != nullptr)
                shapeByType<true> (pass, input, dry, shaped, length);
            else
                shapeByType<false> (pass, input, dry, shaped, length);
        }

        template <DriveType type, bool perSampleDrive>
        DUZOZOD_ALWAYS_INLINE void shapeLoop (const ShaperPass&, const float* input, float* dry, float* shaped,
                                              int length) noexcept;

        template <bool perSampleDrive>
        DUZOZOD_ALWAYS_INLINE void shapeByType (const ShaperPass& pass, const float* input, float* dry, float* shaped,
                                                int length) noexcept
        {
            switch (pass.type)
            {
                case braidsOverdrive: shapeLoop<braidsOverdrive, perSampleDrive> (pass, input, dry, shaped, length); break;
                case plaitsOverdrive: shapeLoop<plaitsOverdrive, perSampleDrive> (pass, input, dry, shaped, length); break;
                case warpsSaturation: shapeLoop<warpsSaturation, perSampleDrive> (pass, input, dry, shaped, length); break;
                case warpsFold: shapeLoop<warpsFold, perSampleDrive> (pass, input, dry, shaped, length); break;
                case vcfClip: shapeLoop<vcfClip, perSampleDrive> (pass, input, dry, shaped, length); break;
                case plaitsShape: shapeLoop<plaitsShape, perSampleDrive> (pass, input, dry, shaped, length); break;
                case clean:
                default: shapeLoop<clean, perSampleDrive> (pass, input, dry, shaped, length); break;
            }
        }

        DUZOZOD_ALWAYS_INLINE float remainderOfFourInRange (float u) noexcept;

        template <DriveType type, bool perSampleDrive>
        DUZOZOD_ALWAYS_INLINE void shapeLoop (const ShaperPass& pass, const float* input, float* dry, float* shaped,
                                              int length) noexcept
        {
            for (int i = 0; i < length; ++i)
            {
                const float limited = limitSample (input[i]);
                dry[i] = limited;
                const float x = limitSample (pass.gain * limited);
                const float d = perSampleDrive ? clampTo (finiteOrZero (pass.driveAt[i]), 0.0f, 1.0f) : pass.drive;
                float y;

                if constexpr (type == braidsOverdrive)
                    y = blockTanh (x * braidsGain (d)) / (perSampleDrive ? pass.braidsNormaliserAt[i] : pass.braidsNormaliser);
                else if constexpr (type == plaitsOverdrive)
                    y = plaitsOverdriveCurve (x, d);
                else if constexpr (type == warpsSaturation)
                    y = warpsDriveCurve (x, d);
                else if constexpr (type == warpsFold)
                    y = warpsFoldCurve (x, d, remainderOfFourInRange);
                else if constexpr (type == vcfClip)
                    y = vcfClipCurve (x, d);
                else if constexpr (type == plaitsShape)
                    y = plaitsShapeCurve (x, d);
                else
                    y = x;

                // Whatever comes next (either filter, or the wet value itself) limits the shaped
                // sample first; limiting it here, in vector form, spares the serial loop that work.
                shaped[i] = limitSample (d > driveBypassThreshold ? y : x);
            }
        }

        // fmodf (u, 4) for |u| < 2^24, exactly: u / 4 is exact, the truncated quotient fits an int,
        // and u - 4 t is a multiple of u's spacing smaller than |u|, so it is representable. The
        // folder's argument stays within [-5, 11]. (A zero remainder of a negative u comes out as +0
        // instead of -0, which the folder's following "- 2" cannot tell apart.)
        DUZOZOD_ALWAYS_INLINE float remainderOfFourInRange (float u) noexcept
        {
            return u - 4.0f * (float) (int) (u * 0.25f);
        }

        template <bool highPassOn, bool lowPassOn>
        DUZOZOD_ALWAYS_INLINE void filtersLoop (const FilterPass&, int length) noexcept;

        DUZOZOD_ALWAYS_INLINE void filtersBody (const FilterPass& pass, bool highPassOn, bool lowPassOn, int length) noexcept
        {
            if (highPassOn && lowPassOn)
                filtersLoop<true, true> (pass, length);
            else if (highPassOn)
                filtersLoop<true, false> (pass, length);
            else if (lowPassOn)
                filtersLoop<false, true> (pass, length);
            else
                filtersLoop<false, false> (pass, length);
        }

        DUZOZOD_ALWAYS_INLINE StereoPair filterPairStep (StereoPair& low, StereoPair& band, StereoPair x, StereoPair g,
                                                         StereoPair q) noexcept;

        template <bool highPassOn, bool lowPassOn>
        DUZOZOD_ALWAYS_INLINE void filtersLoop (const FilterPass& pass, int length) noexcept
        {
            using P = StereoPair;
            const P hpDamping = P::broadcast (pass.hpDamping);
            const P lpDamping = P::broadcast (pass.lpDamping);
            const P mix = P::broadcast (pass.mix);

            P hpLow { pass.hp[0].low, pass.hp[1].low }, hpBand { pass.hp[0].band, pass.hp[1].band };
            P lpLow { pass.lp[0].low, pass.lp[1].low }, lpBand { pass.lp[0].band, pass.lp[1].band };

            for (int i = 0; i < length; ++i)
            {
                const P dry = P::load (pass.dry[0] + i, pass.dry[1] + i);
                P s = P::load (pass.shaped[0] + i, pass.shaped[1] + i);

                // s is limited at every point (the shaped sample on entry, then each filter's output),
                // so the limits that the per-sample chain applies again here would change nothing.
                if constexpr (highPassOn)
                    s = P::limit (filterPairStep (hpLow, hpBand, s, P::broadcast (pass.hpCoefficient[i]), hpDamping));
                if constexpr (lowPassOn)
                {
                    filterPairStep (lpLow, lpBand, s, P::broadcast (pass.lpCoefficient[i]), lpDamping);
                    s = P::clamp (lpLow, -P::one(), P::one());
                }

                P wet = s;

                // A silent input cannot legitimately produce a loud output: the filters are ringing on
                // their own (or the shaper's offset is leaking), so that channel's memories are cleared.
                const auto runaway = P::lessThan (P::abs (dry), P::broadcast (runawayDryBelow))
                    & P::lessThan (P::broadcast (runawayWetAbove), P::abs (wet));
                if (P::any (runaway))
                {
                    hpLow = P::clearWhere (runaway, hpLow);
                    hpBand = P::clearWhere (runaway, hpBand);
                    lpLow = P::clearWhere (runaway, lpLow);
                    lpBand = P::clearWhere (runaway, lpBand);
                    wet = P::clearWhere (runaway, wet);
                }

                P::limit ((wet - dry) * mix + dry).store (pass.out[0] + i, pass.out[1] + i);
            }

            pass.hp[0] = { hpLow.left(), hpBand.left() };
            pass.hp[1] = { hpLow.right(), hpBand.right() };
            pass.lp[0] = { lpLow.left(), lpBand.left() };
            pass.lp[1] = { lpLow.right(), lpBand.right() };
        }

        // The filter step on both channels. It leaves out the non-finite checks of filterStep: every
        // operand is finite and bounded (input limited, coefficient clamped to [0, 0.72], damping
        // within [0.05, 1.95], memories within [-2, 2]), so no product or sum can overflow and the
        // checks could never fire. And it takes the memories' clamp to [-2, 2] out of the chain that
        // each sample waits on: the step is computed unclamped first, and only when a memory has gone
        // beyond the limit (rare: a loud, strongly resonant signal) is it computed again with the
        // clamps. Within the limits the clamps change nothing, so the results are the same.
        DUZOZOD_ALWAYS_INLINE StereoPair filterPairStep (StereoPair& low, StereoPair& band, StereoPair x, StereoPair g,
                                                         StereoPair q) noexcept
        {
            using P = StereoPair;
            const P memoryLimit = P::broadcast (filterMemoryLimit);
            const P previousBand = band;
            const P input = x - previousBand * q;

            const P freeLow = g * previousBand + low;
            const P freeHp = input - freeLow;
            const P freeBand = g * freeHp + previousBand;

            if (!P::any (P::lessThan (memoryLimit, P::abs (freeLow)) | P::lessThan (memoryLimit, P::abs (freeBand))))
            {
                low = freeLow;
                band = freeBand;
                return freeHp;
            }

            low = P::clamp (freeLow, -memoryLimit, memoryLimit);
            const P hp = input - low;
            band = P::clamp (g * hp + previousBand, -memoryLimit, memoryLimit);
            return hp;
        }

        // The width stage over a chunk that the mix has just written, limited.
        DUZOZOD_ALWAYS_INLINE void widenBody (float* left, float* right, const float* widthAt, float width,
                                              int length) noexcept
        {
            if (widthAt != nullptr)
                for (int i = 0; i < length; ++i)
                    widenLimitedPair (left[i], right[i], widthAt[i]);
            else
                for (int i = 0; i < length; ++i)
                    widenLimitedPair (left[i], right[i], width);
        }

        // The drive curve's tanh over an array, as the shaping pass computes it.
        DUZOZOD_ALWAYS_INLINE void tanhBody (const float* input, float* output, int length) noexcept
        {
            for (int i = 0; i < length; ++i)
                output[i] = blockTanh (input[i]);
        }

        // Both filters with the step of filtersLoop, the output limited as the chain limits it, and
        // nothing else: no shaping, no runaway guard, no mix.
        DUZOZOD_ALWAYS_INLINE void recursionBody (float* left, float* right, int length, const BlockSettings& b,
                                                  VectorEngine::SvfState* hp, VectorEngine::SvfState* lp) noexcept
        {
            using P = StereoPair;
            const P hpCoefficient = P::broadcast (b.hpCoefficient), lpCoefficient = P::broadcast (b.lpCoefficient);
            const P hpDamping = P::broadcast (b.hpDamping), lpDamping = P::broadcast (b.lpDamping);
            P hpLow { hp[0].low, hp[1].low }, hpBand { hp[0].band, hp[1].band };
            P lpLow { lp[0].low, lp[1].low }, lpBand { lp[0].band, lp[1].band };

            for (int i = 0; i < length; ++i)
            {
                const P s = P::limit (filterPairStep (hpLow, hpBand, P::load (left + i, right + i), hpCoefficient, hpDamping));
                filterPairStep (lpLow, lpBand, s, lpCoefficient, lpDamping);
                P::clamp (lpLow, -P::one(), P::one()).store (left + i, right + i);
            }

            hp[0] = { hpLow.left(), hpBand.left() };
            hp[1] = { hpLow.right(), hpBand.right() };
            lp[0] = { lpLow.left(), lpBand.left() };
            lp[1] = { lpLow.right(), lpBand.right() };
        }
    }
}
