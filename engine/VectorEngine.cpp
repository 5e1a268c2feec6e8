// The vector engine's code (the choice of kernels, the memo and the block's plan), which may use
// EngineFormulas.h and VectorEngineKernels.h.
#include "VectorEngine.h"

#include <xsimd/xsimd.hpp>

#include <atomic>
#include <cmath>
#include <cstring>

namespace engine
{
    namespace
    {
        // The instruction sets with kernels of their own, widest first, and the family's baseline.
#if defined(__x86_64__) || defined(_M_X64)
#define DUZOZOD_VECTOR_KERNELS 1
        using WidestFirst = xsimd::arch_list<xsimd::fma3<xsimd::avx2>, xsimd::sse2>;
        using BaselineArch = xsimd::sse2;
#elif defined(__aarch64__)
#define DUZOZOD_VECTOR_KERNELS 1
        using WidestFirst = xsimd::arch_list<xsimd::neon64>;
        using BaselineArch = xsimd::neon64;
#else
// Other platforms build no vector kernels, so every instruction set there resolves to the plain
// C++ table.
#define DUZOZOD_VECTOR_KERNELS 0
#endif

        // Shared by the whole process and read only when an engine is constructed, so a change
        // leaves existing engines on the kernels they already hold.
        std::atomic<VectorEngine::InstructionSet> chosenInstructionSet { VectorEngine::InstructionSet::widestAvailable };

        // Shaped like a block-value formula so that remember can memoise it; the second argument,
        // a sample rate, is ignored. It is the same tanh of the braids gain that shapeSample
        // divides by.
        float braidsNormaliserOf (float drive, float) noexcept
        {
            return maths::tanh (braidsGain (drive));
        }

        // The filter flags come in separately so that filtersAlone can switch both filters on
        // whatever the block's own flags say.
        void takeFilters (const BlockSettings& b, bool highPassOn, bool lowPassOn, BlockPlan& p) noexcept
        {
            p.highPassOn = highPassOn;
            p.lowPassOn = lowPassOn;
            p.hpCoefficient = b.hpCoefficient;
            p.lpCoefficient = b.lpCoefficient;
            p.hpDamping = b.hpDamping;
            p.lpDamping = b.lpDamping;
        }
    }

    VectorEngine::VectorEngine() noexcept
        : kernels (kernelsFor (chosenInstructionSet.load()))
    {
    }

    void VectorEngine::useInstructionSet (InstructionSet set) noexcept
    {
        chosenInstructionSet.store (set);
    }

    const KernelTable& VectorEngine::kernelsFor (InstructionSet set) noexcept
    {
        if (set == InstructionSet::portable)
            return kernelTableFor<PlainCpp>();
#if DUZOZOD_VECTOR_KERNELS
        if (set == InstructionSet::baseline)
            return kernelTableFor<BaselineArch>();
        // The library reads what the processor has and takes the first of the list it can run.
        return xsimd::dispatch<WidestFirst> ([] (auto arch) noexcept -> const KernelTable& {
            return kernelTableFor<decltype (arch)>();
        })();
#else
        return kernelTableFor<PlainCpp>();
#endif
    }

    //==============================================================================
    float VectorEngine::blockValue (BlockValue which, float rawValue, BlockValueFormula formula, float sampleRate) noexcept
    {
        return remember (memos[(int) which], rawValue, formula, sampleRate);
    }

    void VectorEngine::forgetBlockValues() noexcept
    {
        // Resetting a memo clears its valid flag, so the next request of each kind recomputes
        // whatever raw value it gets.
        for (auto& memo : memos)
            memo = {};
        braidsNormaliserMemo = {};
    }

    float VectorEngine::remember (Memo& memo, float key, BlockValueFormula formula, float sampleRate) noexcept
    {
        std::uint32_t keyBits;
        // The key is compared as bits, not as floats: 0.0 and -0.0 count as different keys, while
        // a repeated NaN with the same bits matches itself and is not recomputed on every block.
        std::memcpy (&keyBits, &key, sizeof key);

        // The sample rate is not part of the key, so a change of rate needs forgetBlockValues
        // before the next block.
        if (!memo.valid || memo.keyBits != keyBits)
            memo = { keyBits, formula (key, sampleRate), true };

        return memo.value;
    }

    //==============================================================================
    BlockPlan VectorEngine::planOf (const BlockSettings& b) noexcept
    {
        BlockPlan p {};
        p.movesDrive = b.modulates (targetDrive);
        p.movesWidth = b.modulates (targetWidth);
        p.movesHighPass = b.movesHighPass();
        p.movesLowPass = b.movesLowPass();
        p.modulatorOn = b.modulatorOn;

        // The drive is cleaned as shapeSample cleans it, so a NaN drive plans as 0.
        p.drive = clampTo (finiteOrZero (b.drive), 0.0f, 1.0f);
        // With a fixed drive at or below the threshold every type passes the limited sample through,
        // which is what the clean type does.
        const bool bypassed = !p.movesDrive && !(p.drive > driveBypassThreshold);
        // A modulated drive keeps its type: the drive then changes from sample to sample.
        p.type = bypassed ? clean : driveTypeOf (b.type);
        // Computed on every plan whatever the type, from the cleaned drive; the memo makes a
        // repeated drive cost one comparison.
        p.braidsNormaliser = remember (braidsNormaliserMemo, p.drive, braidsNormaliserOf, 0.0f);
        p.gain = b.gain;
        p.mix = b.mix;

        takeFilters (b, b.highPassOn, b.lowPassOn, p);
        p.widthStage = b.widthStageRuns();

        p.increment = b.increment;
        p.startPhase = b.startPhase;
        p.polarity = b.polarity;
        p.depth = b.depth;
        // The raw drive and width travel alongside for the modulated paths, which start from the
        // parameters as the reference engine does.
        p.driveParameter = b.drive;
        p.wideParameter = b.wide;
        return p;
    }

    void VectorEngine::processOpenBlock (float* const channels[2], int numSamples, const BlockSettings& b,
                                         FilterMemories& memories) noexcept
    {
        // The plan is built anew for every block and handed to the kernels chosen at construction.
        kernels.processOpenBlock (channels, numSamples, planOf (b), memories);
    }

    void VectorEngine::filtersAlone (InstructionSet set, const float* inputPairs, float* outputPairs, int numSamples,
                                     const BlockSettings& b, FilterMemories& memories) noexcept
    {
        BlockPlan p {};
        // Both filters run whatever the block's flags say, with the kernels of the given set
        // rather than any engine's.
        takeFilters (b, true, true, p);
        kernelsFor (set).filtersAlone (inputPairs, outputPairs, numSamples, p, memories);
    }

    void VectorEngine::tanhOfEach (InstructionSet set, const float* input, float* output, int length) noexcept
    {
        kernelsFor (set).tanhOfEach (input, output, length);
    }

    void VectorEngine::exp2OfEach (InstructionSet set, const float* input, float* output, int length) noexcept
    {
        kernelsFor (set).exp2OfEach (input, output, length);
    }
}
