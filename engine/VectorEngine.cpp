// The vector engine's code (the choice of kernels, the memo and the block's plan), which may use
// EngineFormulas.h and VectorEngineKernels.h.
#include "VectorEngine.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace engine
{
    namespace
    {
        std::atomic<VectorEngine::InstructionSet> chosenInstructionSet { VectorEngine::InstructionSet::widestAvailable };

        float braidsNormaliserOf (float drive, float) noexcept
        {
            return std::tanh (braidsGain (drive));
        }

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
#if DUZOZOD_HAS_X86_KERNELS
        __builtin_cpu_init(); // harmless when done already; needed if a host constructs us from a static initialiser
        if (set == InstructionSet::widestAvailable && __builtin_cpu_supports ("avx2")
            && __builtin_cpu_supports ("fma"))
            return avx2::kernelTable();
        if (set != InstructionSet::portable)
            return sse2::kernelTable();
#else
        (void) set;
#endif

        return portable::kernelTable();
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
    BlockPlan VectorEngine::planOf (const BlockSettings& b) noexcept
    {
        BlockPlan p {};
        p.movesDrive = b.modulates (targetDrive);
        p.movesWidth = b.modulates (targetWidth);
        p.movesHighPass = b.movesHighPass();
        p.movesLowPass = b.movesLowPass();
        p.modulatorOn = b.modulatorOn;

        p.drive = clampTo (finiteOrZero (b.drive), 0.0f, 1.0f);
        // With a fixed drive at or below the threshold every type passes the limited sample through,
        // which is what the clean type does.
        const bool bypassed = !p.movesDrive && !(p.drive > driveBypassThreshold);
        p.type = bypassed ? clean : driveTypeOf (b.type);
        p.braidsNormaliser = remember (braidsNormaliserMemo, p.drive, braidsNormaliserOf, 0.0f);
        p.gain = b.gain;
        p.mix = b.mix;

        takeFilters (b, b.highPassOn, b.lowPassOn, p);
        p.widthStage = b.widthStageRuns();

        p.increment = b.increment;
        p.startPhase = b.startPhase;
        p.polarity = b.polarity;
        p.depth = b.depth;
        p.driveParameter = b.drive;
        p.wideParameter = b.wide;
        return p;
    }

    void VectorEngine::processOpenBlock (float* const channels[2], int numSamples, const BlockSettings& b,
                                         FilterMemories& memories) noexcept
    {
        kernels.processOpenBlock (channels, numSamples, planOf (b), memories);
    }

    void VectorEngine::filtersAlone (InstructionSet set, const float* inputPairs, float* outputPairs, int numSamples,
                                     const BlockSettings& b, FilterMemories& memories) noexcept
    {
        BlockPlan p {};
        takeFilters (b, true, true, p);
        kernelsFor (set).filtersAlone (inputPairs, outputPairs, numSamples, p, memories);
    }

    void VectorEngine::tanhOfEach (InstructionSet set, const float* input, float* output, int length) noexcept
    {
        kernelsFor (set).tanhOfEach (input, output, length);
    }

    void VectorEngine::settledFactorOfEach (InstructionSet set, const float* lfo, float* factor, int length) noexcept
    {
        kernelsFor (set).settledFactorOfEach (lfo, factor, length);
    }
}
