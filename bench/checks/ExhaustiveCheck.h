// What the exhaustive checks of the engine's own maths share: every float of a function's range,
// in chunks spread over the cores this program may use, computed by each form of the function
// that the engine has (the vector code's variants, the exact scalar function) with denormals
// flushed as on the audio thread and kept, and held to the bit against one of two references:
//
// - MPFR's result rounded as binary32 rounds (24 bits, to nearest, binary32's exponent range and
//   subnormals), computed once per input: correct rounding, with no platform's maths library in
//   the way. With denormals flushed the reference is what correct rounding means in that mode:
//   MPFR's result for the input as the processor reads it (a subnormal is a zero of its sign),
//   a subnormal result written as a zero of its sign.
// - A file of checksums of those correctly rounded results, one per chunk of inputs, that a run
//   against MPFR wrote (--checksums FILE): with --compare-checksums FILE a program checks without
//   MPFR, which is how the checks run for ARM64 under emulation, where MPFR is neither at hand
//   nor fast enough. Emulated, every input would take the best part of a day (the exact scalar
//   functions are a hundred times slower there), so --every-nth-chunk N takes a sample.
//
// Prints, per function, form and denormal mode, how many inputs were checked, how many differ and
// the first difference; exits with 1 on any difference, 2 when it cannot check. Standard library,
// the engine's headers and MPFR (where the build found it) only.
#pragma once

#include "EngineFormulas.h"
#include "FlushDenormals.h"
#include "VectorEngine.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#if DUZOZOD_WITH_MPFR
#include <mpfr.h>
#endif

namespace exhaustive_check
{
    constexpr std::uint32_t signBit = 0x80000000u;
    constexpr std::uint32_t smallestNormalBits = 0x00800000u;

    // The engine's own bit views of a float, unsigned, for the checks' arithmetic on bit patterns.
    inline std::uint32_t bitsOf (float x) { return (std::uint32_t) engine::bitsOf (x); }
    inline float floatOfBits (std::uint32_t bits) { return engine::floatOfBits ((std::int32_t) bits); }

    inline bool isSubnormal (float x)
    {
        const std::uint32_t magnitude = bitsOf (x) & ~signBit;
        return magnitude != 0 && magnitude < smallestNormalBits;
    }

    // What flush-to-zero and denormals-are-zero make of a float: a subnormal is a zero of its sign.
    inline float asFlushed (float x) { return isSubnormal (x) ? floatOfBits (bitsOf (x) & signBit) : x; }

    //==============================================================================
    // A form of a function that the engine computes: over an array, as the vector engine does a
    // block, or one value at a time.
    struct Form
    {
        std::string name;
        std::function<void (const float* input, float* output, int length)> ofEach;
    };

    inline Form scalarForm (float (*function) (float))
    {
        return { "exact scalar function", [function] (const float* input, float* output, int length) {
                    std::transform (input, input + length, output, function);
                } };
    }

    using VectorOfEach = void (*) (engine::VectorEngine::InstructionSet, const float*, float*, int);

    // Each variant of the vector code, then the exact scalar function that its rare lanes fall back on.
    inline std::vector<Form> vectorAndScalarForms (VectorOfEach ofEach, float (*scalar) (float))
    {
        using Set = engine::VectorEngine::InstructionSet;
        const std::pair<Set, const char*> variants[] = { { Set::widestAvailable, "widest instruction set" },
                                                         { Set::baseline, "baseline instruction set" },
                                                         { Set::portable, "portable code" } };
        std::vector<Form> forms;
        for (const auto& [set, name] : variants)
            forms.push_back ({ name, [ofEach, set = set] (const float* input, float* output, int length) {
                                  ofEach (set, input, output, length);
                              } });
        forms.push_back (scalarForm (scalar));
        return forms;
    }

    //==============================================================================
    // MPFR's function of (result, argument, rounding), where the build has MPFR; a check names it
    // with EXACT_BY_MPFR (...), which leaves it out of a build without.
#if DUZOZOD_WITH_MPFR
    using ExactFunction = int (*) (mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
#define EXACT_BY_MPFR(...) __VA_ARGS__
    constexpr bool exactResultsBuiltIn = true;

    // MPFR rounding as binary32 does, on the calling thread (MPFR's exponent range is per thread).
    class CorrectRounding
    {
    public:
        CorrectRounding()
        {
            // MPFR's exponents (of a fraction in [0.5, 1)) of the smallest subnormal float, 0.5 * 2^-148,
            // and of the largest float, just below 1 * 2^128.
            constexpr mpfr_exp_t smallestExponent = -148, largestExponent = 128;
            mpfr_set_emin (smallestExponent);
            mpfr_set_emax (largestExponent);
            mpfr_init2 (argument, std::numeric_limits<float>::digits);
            mpfr_init2 (result, std::numeric_limits<float>::digits);
        }

        ~CorrectRounding()
        {
            mpfr_clears (argument, result, static_cast<mpfr_ptr> (nullptr));
            mpfr_free_cache();
        }

        CorrectRounding (const CorrectRounding&) = delete;
        CorrectRounding& operator= (const CorrectRounding&) = delete;

        float of (ExactFunction function, float x)
        {
            mpfr_set_flt (argument, x, MPFR_RNDN);
            const int inexact = function (result, argument, MPFR_RNDN);
            mpfr_subnormalize (result, inexact, MPFR_RNDN);
            return mpfr_get_flt (result, MPFR_RNDN);
        }

    private:
        mpfr_t argument, result;
    };
#else
    using ExactFunction = std::nullptr_t;
#define EXACT_BY_MPFR(...) nullptr
    constexpr bool exactResultsBuiltIn = false;
#endif

    //==============================================================================
    enum class Negatives
    {
        leftOut,  // the range is [0, largest]
        computed, // [-largest, largest], MPFR asked for every input
        mirrored  // [-largest, largest] of an odd function: the correctly rounded result of -x is
                  // that of x negated, so MPFR is asked for the magnitudes only
    };

    struct CheckedFunction
    {
        const char* name; // one word, as the checksum files name it
        float largest;
        Negatives negatives;
        ExactFunction exact;
        std::vector<Form> forms;
    };

    constexpr int chunkSize = 1 << 16;

    // The audio thread's mode first, then the processor's default.
    enum Mode
    {
        denormalsFlushed,
        denormalsKept,
        numModes
    };

    inline const char* modeName (int mode) { return mode == denormalsFlushed ? "flushed" : "kept"; }

    // FNV-1a, 64 bits, over the bit patterns of a run of floats, a byte at a time from the lowest.
    inline std::uint64_t checksumOf (const float* values, int length)
    {
        std::uint64_t hash = 0xcbf29ce484222325u;
        for (int i = 0; i < length; ++i)
            for (int shift = 0; shift < 32; shift += 8)
                hash = (hash ^ ((bitsOf (values[i]) >> shift) & 0xffu)) * 0x100000001b3u;
        return hash;
    }

    // Checksums, one to a line, each under its function, denormal mode and the first input of its
    // chunk (as a bit pattern).
    class ChecksumFile
    {
    public:
        static std::string keyOf (const char* function, const char* mode, unsigned firstInputBits)
        {
            char key[96];
            std::snprintf (key, sizeof key, "%s %s %08x", function, mode, firstInputBits);
            return key;
        }

        static std::string keyOf (const char* function, int mode, float firstInput)
        {
            return keyOf (function, modeName (mode), (unsigned) bitsOf (firstInput));
        }

        void add (const std::string& key, std::uint64_t checksum) { checksums[key] = checksum; }

        // The checksum under that key, if the file has one.
        bool find (const std::string& key, std::uint64_t& checksum) const
        {
            const auto found = checksums.find (key);
            if (found == checksums.end())
                return false;
            checksum = found->second;
            return true;
        }

        bool read (const char* path)
        {
            std::FILE* file = std::fopen (path, "r");
            if (file == nullptr)
                return false;
            char function[64], mode[16];
            unsigned firstInputBits;
            unsigned long long checksum;
            while (std::fscanf (file, "%63s %15s %x %llx", function, mode, &firstInputBits, &checksum) == 4)
                add (keyOf (function, mode, firstInputBits), checksum);
            const bool whole = std::feof (file) != 0;
            std::fclose (file);
            return whole;
        }

        bool write (const char* path) const
        {
            std::FILE* file = std::fopen (path, "w");
            if (file == nullptr)
                return false;
            bool written = true;
            for (const auto& [key, checksum] : checksums)
                written = std::fprintf (file, "%s %016llx\n", key.c_str(), (unsigned long long) checksum) > 0 && written;
            return std::fclose (file) == 0 && written;
        }

    private:
        std::map<std::string, std::uint64_t> checksums;
    };

    //==============================================================================
    // How many threads to run: the cores this process may run on (taskset narrows them).
    inline unsigned usableCores()
    {
#if defined(__linux__)
        cpu_set_t cores;
        if (sched_getaffinity (0, sizeof cores, &cores) == 0)
            return (unsigned) std::max (1, CPU_COUNT (&cores));
#endif
        return std::max (1u, std::thread::hardware_concurrency());
    }

    // Runs work() on one thread per usable core and waits for all of them.
    template <typename Work>
    void onEveryCore (Work&& work)
    {
        std::vector<std::thread> threads;
        for (unsigned t = 0, n = usableCores(); t < n; ++t)
            threads.emplace_back ([&work] { work(); });
        for (auto& thread : threads)
            thread.join();
    }

    // How many inputs were checked and how many differ (or chunks, against checksums), with the
    // first difference in the order of the inputs, whichever thread finds it.
    struct Tally
    {
        std::mutex lock;
        std::uint64_t checked = 0, differences = 0, firstOrder = std::numeric_limits<std::uint64_t>::max();
        float firstInput = 0.0f, firstResult = 0.0f, firstWanted = 0.0f;

        void add (std::uint64_t checkedHere, std::uint64_t differencesHere, std::uint64_t order, float input,
                  float result, float wanted)
        {
            const std::lock_guard<std::mutex> hold (lock);
            checked += checkedHere;
            differences += differencesHere;
            if (differencesHere > 0 && order < firstOrder)
            {
                firstOrder = order;
                firstInput = input;
                firstResult = result;
                firstWanted = wanted;
            }
        }
    };

    //==============================================================================
    // One function over its whole range (or one chunk of magnitudes in every so many), against
    // MPFR (and if written is given, the checksums of the correctly rounded results added to it)
    // or against the checksums in reference.
    class FunctionCheck
    {
    public:
        FunctionCheck (const CheckedFunction& f, std::uint64_t oneChunkIn, ChecksumFile* checksumsToWrite,
                       const ChecksumFile* checksumsToCompare)
            : function (f), everyNthChunk (oneChunkIn), written (checksumsToWrite), reference (checksumsToCompare),
              tallies ((size_t) numModes * f.forms.size())
        {
        }

        bool run()
        {
            const std::uint32_t largestBits = bitsOf (function.largest);
            const std::uint64_t numChunks = (std::uint64_t) largestBits / chunkSize + 1;
            std::atomic<std::uint64_t> nextChunk { 0 };
            onEveryCore ([&] {
                Worker worker (*this);
                for (std::uint64_t chunk = everyNthChunk * nextChunk++; chunk < numChunks; chunk = everyNthChunk * nextChunk++)
                    worker.checkChunk (chunk, (int) std::min<std::uint64_t> (chunkSize, largestBits - chunk * chunkSize + 1));
            });
            return report();
        }

    private:
        // A thread's buffers (and MPFR's variables) for one chunk at a time.
        struct Worker
        {
            explicit Worker (FunctionCheck& c) : owner (c) {}

            // The n magnitudes from chunk * chunkSize on, then their negatives where they count.
            void checkChunk (std::uint64_t chunk, int n)
            {
                const CheckedFunction& f = owner.function;
                const int halves = f.negatives == Negatives::leftOut ? 1 : 2;
                const int length = halves * n;
                input.resize ((size_t) length);
                result.resize ((size_t) length);
                for (int i = 0; i < length; ++i)
                    input[(size_t) i] = floatOfBits ((std::uint32_t) (chunk * chunkSize + (std::uint64_t) (i % n))
                                                     | (i < n ? 0u : signBit));
                if (owner.reference == nullptr)
                    computeWanted (n, length);

                for (int mode = 0; mode < numModes; ++mode)
                    for (size_t form = 0; form < f.forms.size(); ++form)
                    {
                        {
                            const engine::FlushDenormals denormals (mode == denormalsFlushed);
                            f.forms[form].ofEach (input.data(), result.data(), length);
                        }
                        Tally& tally = owner.tallyOf (mode, form);
                        for (int start = 0; start < length; start += n)
                            if (owner.reference == nullptr)
                                compareWithWanted (tally, mode, chunk * 2 * chunkSize, start, n);
                            else
                                compareWithChecksum (tally, mode, chunk * 2 + (std::uint64_t) (start / n), start, n);
                    }
            }

            // MPFR's results, once per input (per magnitude for an odd function), for both modes,
            // and their checksums where they are written.
            void computeWanted (int n, int length)
            {
                for (auto& w : wanted)
                    w.resize ((size_t) length);
#if DUZOZOD_WITH_MPFR
                const CheckedFunction& f = owner.function;
                for (int i = 0; i < length; ++i)
                {
                    const float x = input[(size_t) i];
                    const bool mirrored = f.negatives == Negatives::mirrored && i >= n;
                    const float kept = mirrored ? -wanted[denormalsKept][(size_t) (i - n)] : exact.of (f.exact, x);
                    wanted[denormalsKept][(size_t) i] = kept;
                    wanted[denormalsFlushed][(size_t) i] = asFlushed (isSubnormal (x) ? exact.of (f.exact, asFlushed (x)) : kept);
                }
#endif
                if (owner.written != nullptr)
                    for (int mode = 0; mode < numModes; ++mode)
                        for (int start = 0; start < length; start += n)
                            owner.addChecksum (mode, input[(size_t) start], checksumOf (wanted[mode].data() + start, n));
            }

            void compareWithWanted (Tally& tally, int mode, std::uint64_t order, int start, int n)
            {
                const std::vector<float>& w = wanted[mode];
                std::uint64_t differences = 0;
                size_t first = 0;
                for (size_t i = (size_t) start; i < (size_t) (start + n); ++i)
                    if (bitsOf (result[i]) != bitsOf (w[i]) && differences++ == 0)
                        first = i;
                tally.add ((std::uint64_t) n, differences, order + first, input[first], result[first], w[first]);
            }

            void compareWithChecksum (Tally& tally, int mode, std::uint64_t order, int start, int n)
            {
                const float firstInput = input[(size_t) start];
                std::uint64_t checksum = 0;
                const bool same = owner.reference->find (ChecksumFile::keyOf (owner.function.name, mode, firstInput), checksum)
                                  && checksum == checksumOf (result.data() + start, n);
                tally.add ((std::uint64_t) n, same ? 0u : 1u, order, firstInput, 0.0f, 0.0f);
            }

            FunctionCheck& owner;
            std::vector<float> input, result, wanted[numModes];
#if DUZOZOD_WITH_MPFR
            CorrectRounding exact;
#endif
        };

        Tally& tallyOf (int mode, size_t form) { return tallies[(size_t) mode * function.forms.size() + form]; }

        void addChecksum (int mode, float firstInput, std::uint64_t checksum)
        {
            const std::lock_guard<std::mutex> hold (writing);
            written->add (ChecksumFile::keyOf (function.name, mode, firstInput), checksum);
        }

        bool report()
        {
            const double smallest = function.negatives == Negatives::leftOut ? 0.0 : -(double) function.largest;
            std::printf ("%s, every float in [%g, %g]", function.name, smallest, (double) function.largest);
            if (everyNthChunk > 1)
                std::printf (" of one chunk of %d magnitudes in every %llu", chunkSize, (unsigned long long) everyNthChunk);
            std::printf (":\n");
            bool same = true;
            for (int mode = 0; mode < numModes; ++mode)
                for (size_t form = 0; form < function.forms.size(); ++form)
                {
                    const Tally& t = tallyOf (mode, form);
                    std::printf ("  %-24s denormals %-8s %llu inputs, %llu %s", function.forms[form].name.c_str(),
                                 modeName (mode), (unsigned long long) t.checked, (unsigned long long) t.differences,
                                 reference == nullptr ? "differ" : "chunks differ");
                    if (t.differences > 0 && reference == nullptr)
                        std::printf (", the first at %a: %a, correctly rounded %a", (double) t.firstInput,
                                     (double) t.firstResult, (double) t.firstWanted);
                    else if (t.differences > 0)
                        std::printf (", the first of them the %d inputs from %a", chunkSize, (double) t.firstInput);
                    std::printf ("\n");
                    same = same && t.differences == 0;
                }
            return same;
        }

        const CheckedFunction& function;
        const std::uint64_t everyNthChunk;
        ChecksumFile* const written;
        const ChecksumFile* const reference;
        std::vector<Tally> tallies;
        std::mutex writing;
    };

    //==============================================================================
    // The command line: none, against MPFR; --checksums FILE, against MPFR, and the checksums of
    // the correctly rounded results written to FILE (they are MPFR's, whatever the engine gives);
    // --compare-checksums FILE, against the checksums in FILE, without MPFR. --every-nth-chunk N
    // checks one chunk of magnitudes in every N, for a sample where every input would take too
    // long (under emulation).
    struct Options
    {
        const char* writeTo = nullptr;
        const char* compareWith = nullptr;
        std::uint64_t everyNthChunk = 1;
        bool understood = true;
    };

    inline Options optionsOf (int argc, char** argv)
    {
        Options options;
        for (int i = 1; i < argc; i += 2)
        {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            char* end = nullptr;
            if (value != nullptr && std::strcmp (argv[i], "--checksums") == 0)
                options.writeTo = value;
            else if (value != nullptr && std::strcmp (argv[i], "--compare-checksums") == 0)
                options.compareWith = value;
            else if (value != nullptr && std::strcmp (argv[i], "--every-nth-chunk") == 0)
                options.everyNthChunk = std::strtoull (value, &end, 10);
            options.understood = options.understood && value != nullptr && (end == nullptr || *end == '\0');
        }
        options.understood = options.understood && options.everyNthChunk > 0
                             && (options.writeTo == nullptr || options.compareWith == nullptr);
        return options;
    }

    inline int cannotCheck (const char* why, const char* what)
    {
        std::fprintf (stderr, why, what);
        std::fprintf (stderr, "\n");
        return 2;
    }

    // The program's main: 0 when every form of every function gives the correctly rounded result
    // for every input, 1 on any difference, 2 when it cannot check.
    inline int checkEachFunction (int argc, char** argv, const std::vector<CheckedFunction>& functions)
    {
        const Options options = optionsOf (argc, argv);
        if (!options.understood)
            return cannotCheck ("Usage: %s [--checksums FILE | --compare-checksums FILE] [--every-nth-chunk N]", argv[0]);
        if (options.compareWith == nullptr && !exactResultsBuiltIn)
            return cannotCheck ("%s: built without MPFR (libmpfr-dev), it checks with --compare-checksums FILE only", argv[0]);

        ChecksumFile reference, written;
        if (options.compareWith != nullptr && !reference.read (options.compareWith))
            return cannotCheck ("Cannot read the checksums in %s", options.compareWith);
        if (options.compareWith != nullptr)
            std::printf ("Against the checksums of correctly rounded results in %s:\n", options.compareWith);
        else
            std::printf ("Against MPFR, correctly rounded to float:\n");

        bool same = true;
        for (const CheckedFunction& f : functions)
            same = FunctionCheck (f, options.everyNthChunk, options.writeTo != nullptr ? &written : nullptr,
                                  options.compareWith != nullptr ? &reference : nullptr)
                       .run()
                   && same;

        if (options.writeTo != nullptr && !written.write (options.writeTo))
            return cannotCheck ("Cannot write the checksums to %s", options.writeTo);
        if (options.writeTo != nullptr)
            std::printf ("Checksums of the correctly rounded results written to %s\n", options.writeTo);
        return same ? 0 : 1;
    }
}
