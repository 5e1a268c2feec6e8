/*
 * Runs all registered benchmarks, collects each finished run through a console reporter subclass,
 * and turns the kept figures into a Markdown summary and optional plot data. main strips this
 * program's own options, initialises Google Benchmark, registers the engine, peer and scale
 * benchmarks, runs them, then hands the collected map to Summary. Summary looks up every figure by
 * the names BenchNames.h builds, so a run that was filtered out or skipped reads as 0 instead of
 * stopping the summary. The reporter must outlive the Summary, which keeps only a reference to its
 * map.
 */
#include "BenchCommon.h"
#include "BenchNames.h"
#include "BenchmarkVersions.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

// Runs every benchmark, then prints a summary in Markdown: our cost per drive type against the
// peers, the ratios, and the figures that decide how many instances a session can hold.
// Extra options (besides Google Benchmark's own):
//   --summary_out=FILE   also write the summary to FILE
//   --plot_data=FILE     write ns per channel-sample per drive type (block 512) for plotting
namespace
{
    using namespace bench;

    // One benchmark's kept figures: ns per channel-sample from the cost counter, CPU seconds per
    // iteration, and bytes from the memory counter. A field stays 0 when its run lacks that
    // counter.
    struct Measured
    {
        double nsPerChannelSample = 0.0;
        double secondsPerIteration = 0.0;
        double bytes = 0.0;
    };

    // Collects every finished run while the console shows them as usual. With repetitions, each
    // benchmark keeps its fastest repetition: on a shared machine the other processes only ever
    // add time, so the minimum is the figure least disturbed by them.
    class CollectingReporter : public benchmark::ConsoleReporter
    {
    public:
        std::map<std::string, Measured> results;

        // Called by the framework with each batch of runs; results are recorded before forwarding,
        // so the console output is unchanged.
        void ReportRuns (const std::vector<Run>& runs) override
        {
            for (const auto& run : runs)
            {
                // Skips runs that measured nothing, aggregate rows such as means or medians
                // produced with repetitions, and runs with no iterations, which would divide by
                // zero below.
                if (measuredNothing (run) || run.run_type != Run::RT_Iteration || run.iterations == 0)
                    continue;

                Measured m;
                // Accumulated CPU time over all iterations, so time the thread was not running is
                // left out.
                m.secondsPerIteration = run.cpu_accumulated_time / (double) run.iterations;
                if (auto c = run.counters.find (costCounter); c != run.counters.end())
                    m.nsPerChannelSample = c->second.value * 1.0e9;
                if (auto c = run.counters.find (names::memoryCounter); c != run.counters.end())
                    m.bytes = c->second.value;
                const auto known = results.find (run.benchmark_name());
                // The kept repetition is chosen by seconds per iteration and brings its own
                // counters along, so cost and bytes come from the same fastest run.
                if (known == results.end() || m.secondsPerIteration < known->second.secondsPerIteration)
                    results[run.benchmark_name()] = m;
            }
            ConsoleReporter::ReportRuns (runs);
        }
    };

    std::string cpuModel()
    {
        // Where this file is missing the loop reads nothing and the fallback below is returned.
        std::ifstream cpuinfo ("/proc/cpuinfo");
        for (std::string line; std::getline (cpuinfo, line);)
            if (line.rfind ("model name", 0) == 0)
                return line.substr (line.find (':') + 2);
        return "unknown CPU";
    }

    // Removes every argument that starts with prefix, shifts the rest down, lowers argc, and
    // returns the text after the prefix of the last such argument (empty if none). This must run
    // before benchmark::Initialize, or those arguments would be reported as unrecognised.
    std::string takeOption (int& argc, char** argv, const char* prefix)
    {
        std::string value;
        // argv[0], the program name, always stays in place.
        int kept = 1;
        for (int i = 1; i < argc; ++i)
        {
            if (std::strncmp (argv[i], prefix, std::strlen (prefix)) == 0)
                value = argv[i] + std::strlen (prefix);
            else
                argv[kept++] = argv[i];
        }
        argc = kept;
        return value;
    }

    class Summary
    {
    public:
        // Holds a reference only: the map must outlive this object.
        explicit Summary (const std::map<std::string, Measured>& r) : results (r) {}

        // Section order: the cost tables at block 512, a ratio table for each variant and ratio
        // limit, the peer ratios, then the scale figures. Two-decimal fixed formatting applies
        // unless a section changes the precision.
        std::string markdown() const
        {
            std::ostringstream out;
            out << std::fixed << std::setprecision (2);
            out << "## Summary\n\nCPU: " << cpuModel() << "; 48 kHz, stereo, white noise at half scale. "
                << "Figures in ns per channel-sample (CPU time; the fastest repetition of each).\n\n";
            costTable (out, summaryBlock);
            for (const auto* variant : names::variants)
                for (const auto& [blockSize, limit] : ratioLimits)
                    ratioTable (out, variant, blockSize, limit);
            peerComparison (out);
            scaleFigures (out);
            return out.str();
        }

        // A header line starting with #, then one space-separated row per drive type. Missing runs
        // print as 0. The modulated column is the costliest target's cost for that type.
        void writePlotData (std::ostream& out) const
        {
            out << "# type ours_mod_off ours_mod_on_slowest juce_dsp calf_lv2 mda_lv2 (ns per channel-sample, block "
                << summaryBlock << ")\n";
            for (int type = 0; type < names::numDriveTypes; ++type)
                out << names::driveTypes[type] << ' ' << cost (names::ours (type, names::modulatorOff, summaryBlock)) << ' '
                    << slowestModulated (type, summaryBlock).second << ' '
                    << cost (names::peer (names::peerJuceDsp, summaryBlock)) << ' '
                    << cost (names::peer (names::peerCalf, summaryBlock)) << ' '
                    << cost (names::peer (names::peerMda, summaryBlock)) << '\n';
        }

    private:
        // The block sizes at which every configuration is held against the floor, with the
        // ratio it should stay within: the larger the block, the less its fixed costs weigh.
        static constexpr std::pair<int, double> ratioLimits[] = { { 512, 1.25 }, { 32, 1.5 } };
        static constexpr int summaryBlock = 512;
        // The block size that the real-time instance counts assume.
        static constexpr int sessionBlock = 64;
        // smallBlock and largeBlock are the two ends of the per-block overhead figure.
        static constexpr int smallBlock = 32;
        static constexpr int largeBlock = 4096;
        const std::map<std::string, Measured>& results;

        std::optional<Measured> find (const std::string& name) const
        {
            auto it = results.find (name);
            return it == results.end() ? std::nullopt : std::optional<Measured> (it->second);
        }

        // A missing name reads as 0, so an excluded benchmark shows 0.00 rather than stopping the
        // summary.
        double cost (const std::string& name) const
        {
            auto m = find (name);
            return m ? m->nsPerChannelSample : 0.0;
        }

        // Only the modulation targets count, not the modulator-off configuration. The pair holds
        // the target name and its cost and stays {"", 0} when none was measured. The test is
        // strictly greater, so ties keep the earlier target.
        std::pair<std::string, double> slowestModulated (int type, int blockSize) const
        {
            std::pair<std::string, double> worst { "", 0.0 };
            for (const auto* target : names::targets)
                if (const double c = cost (names::ours (type, target, blockSize)); c > worst.second)
                    worst = { target, c };
            return worst;
        }

        // Returns the full benchmark name of the costliest modulated configuration over every
        // drive type, of the form Ours/<type>/mod:<target>/block:<size>.
        std::pair<std::string, double> slowestOverall (int blockSize) const
        {
            std::pair<std::string, double> worst { "", 0.0 };
            for (int type = 0; type < names::numDriveTypes; ++type)
                if (auto w = slowestModulated (type, blockSize); w.second > worst.second)
                    worst = { names::ours (type, w.first, blockSize), w.second };
            return worst;
        }

        void costTable (std::ostream& out, int blockSize) const
        {
            out << "### Our processBlock, block " << blockSize
                << " (drive 0.7, both filters resonant, width 0.4)\n\n"
                << "| Drive type | modulator off | Radizaz | HP Freq | LP Freq | Drive | Wide |\n"
                << "|---|---:|---:|---:|---:|---:|---:|\n";
            for (int type = 0; type < names::numDriveTypes; ++type)
            {
                // Row: the modulator-off cost first, then one column per target in the order of
                // names::targets, matching the header.
                out << "| " << names::driveTypes[type] << " | " << cost (names::ours (type, names::modulatorOff, blockSize));
                for (const auto* target : names::targets)
                    out << " | " << cost (names::ours (type, target, blockSize));
                out << " |\n";
            }

            out << "\n| Block size | floor | slowest configuration | ns | defaults | closed | juce_dsp chain | calf LV2 | mda LV2 |\n"
                << "|---:|---:|---|---:|---:|---:|---:|---:|---:|\n";
            // Second table: for each block size, the floor, the slowest configuration and the
            // defaults, closed and peer costs.
            for (const int b : blockSizes)
            {
                const auto worst = slowestOverall (b);
                out << "| " << b << " | " << cost (names::floor (names::widest, b)) << " | " << worst.first << " | "
                    << worst.second << " | " << cost (names::oursDefaults (b))
                    << " | " << cost (names::oursClosed (b)) << " | " << cost (names::peer (names::peerJuceDsp, b))
                    << " | " << cost (names::peer (names::peerCalf, b)) << " | " << cost (names::peer (names::peerMda, b))
                    << " |\n";
            }
            out << '\n';
        }

        // Every configuration of one variant of the vector code as a multiple of that variant's
        // floor at the same block size, and how many exceed the limit.
        void ratioTable (std::ostream& out, const std::string& variant, int blockSize, double limit) const
        {
            const double floor = cost (names::floor (variant, blockSize));
            // Prints nothing when the floor or the first configuration of this variant at this
            // block size has no figure, which avoids a table of zeros or a division by zero.
            if (floor <= 0.0 || cost (names::configuration (variant, 0, names::modulatorOff, blockSize)) <= 0.0)
                return;

            out << "### " << variant << ", block " << blockSize << ": cost / floor (floor " << floor
                << " ns; limit " << limit << ")\n\n"
                << "| Drive type | modulator off | Radizaz | HP Freq | LP Freq | Drive | Wide |\n"
                << "|---|---:|---:|---:|---:|---:|---:|\n";
            int above = 0, all = 0;
            double worst = 0.0;
            for (int type = 0; type < names::numDriveTypes; ++type)
            {
                out << "| " << names::driveTypes[type];
                for (const auto& modulation : modulations())
                {
                    // Example: a cost of 12 ns over a floor of 8 ns gives 1.50, which is above a
                    // limit of 1.25 and so counts in above.
                    const double r = cost (names::configuration (variant, type, modulation, blockSize)) / floor;
                    out << " | " << r;
                    ++all;
                    above += r > limit ? 1 : 0;
                    worst = std::max (worst, r);
                }
                out << " |\n";
            }
            out << "\nAbove " << limit << " times the floor: " << above << " of " << all << "; the worst at " << worst << ".\n\n";
        }

        static std::vector<std::string> modulations()
        {
            // The column order of the ratio table: modulator off first, then each target, matching
            // the header.
            std::vector<std::string> all { names::modulatorOff };
            all.insert (all.end(), std::begin (names::targets), std::end (names::targets));
            return all;
        }

        // ours / peer at three decimals, e.g. 9 over 12 gives 0.750. Returns "n/a" when the peer
        // has no figure, avoiding a division by zero.
        static std::string ratio (double ours, double peer)
        {
            if (peer <= 0.0)
                return "n/a";
            std::ostringstream s;
            s << std::fixed << std::setprecision (3) << ours / peer;
            return s.str();
        }

        // Every one of our configurations at a block size, against the cheapest peer at that size.
        std::string configurationsAbove (double limit, int blockSize) const
        {
            int above = 0, all = 0;
            const std::string suffix = names::blockSuffix (blockSize);
            // Keeps names that start with "Ours/" and end with this block's suffix. That counts
            // the defaults and closed configurations too and leaves out the Floor runs and the
            // other variants.
            for (const auto& [name, m] : results)
                if (name.rfind ("Ours/", 0) == 0 && name.size() > suffix.size()
                    && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0)
                {
                    ++all;
                    // With no peer measured the limit is 0, and every configuration counts as
                    // above.
                    above += m.nsPerChannelSample >= limit ? 1 : 0;
                }
            return std::to_string (above) + " of " + std::to_string (all);
        }

        void peerComparison (std::ostream& out) const
        {
            const int b = summaryBlock;
            const auto worst = slowestOverall (b);
            // Drive type 0 is BraidsOD, the row labelled below.
            const double typical = cost (names::ours (0, names::modulatorOff, b));
            const double defaults = cost (names::oursDefaults (b));
            const double closed = cost (names::oursClosed (b));

            out << "### Ratios, ours / peer (block " << b << "; below 1 means ours is cheaper)\n\n"
                << "| Ours | ns | / juce_dsp chain | / calf LV2 | / mda LV2 |\n|---|---:|---:|---:|---:|\n";
            auto row = [&] (const std::string& what, double ours) {
                out << "| " << what << " | " << ours << " | " << ratio (ours, cost (names::peer (names::peerJuceDsp, b)))
                    << " | " << ratio (ours, cost (names::peer (names::peerCalf, b))) << " | "
                    << ratio (ours, cost (names::peer (names::peerMda, b))) << " |\n";
            };
            row ("slowest: " + worst.first, worst.second);
            row (std::string ("BraidsOD, modulator off"), typical);
            row ("defaults", defaults);
            row ("closed", closed);

            out << "\nConfigurations at or above the cheapest peer at the same block size:";
            for (const int size : blockSizes)
            {
                double cheapest = 0.0;
                // Peers without a figure are ignored; cheapest stays 0 only when none of them was
                // measured.
                for (const auto* p : { names::peerJuceDsp, names::peerCalf, names::peerMda })
                    if (const double c = cost (names::peer (p, size)); c > 0.0 && (cheapest == 0.0 || c < cheapest))
                        cheapest = c;
                // A space goes before the first block size and a comma before each later one.
                out << (size == blockSizes[0] ? " " : ", ") << "block " << size << ": " << configurationsAbove (cheapest, size);
            }
            out << ".\n\n";
        }

        static double instancesInRealTime (double nsPerChannelSample)
        {
            // One instance must process numChannels times sampleRate channel-samples per second,
            // so the count is one second in ns over that work. E.g. 10 ns gives 1e9 / (10 * 2 *
            // 48000) ≈ 1042 instances.
            return nsPerChannelSample > 0.0 ? 1.0e9 / (nsPerChannelSample * numChannels * sampleRate) : 0.0;
        }

        // Cost of one block of 32 minus 32 samples at the per-sample cost of a 4096 block.
        double perBlockOverheadNs (const std::string& small, const std::string& large) const
        {
            // Both costs are per channel-sample, so each multiplied by 32 samples and 2 channels
            // gives one 32-sample block. E.g. 20 ns at block 32 and 12 ns at block 4096 give 1280
            // - 768 = 512 ns.
            return cost (small) * smallBlock * numChannels - cost (large) * smallBlock * numChannels;
        }

        void scaleFigures (std::ostream& out) const
        {
            const auto worst = slowestOverall (sessionBlock);
            out << "### Scale\n\n| Figure | Value |\n|---|---:|\n";
            // Whole numbers for the instance counts and overheads; the fixed notation set in
            // markdown still applies.
            out << std::setprecision (0);
            out << "| Instances in real time on one core, 48 kHz, block 64, slowest configuration | "
                << instancesInRealTime (worst.second) << " |\n"
                << "| ... BraidsOD, modulator off | " << instancesInRealTime (cost (names::ours (0, names::modulatorOff, sessionBlock))) << " |\n"
                << "| ... defaults | " << instancesInRealTime (cost (names::oursDefaults (sessionBlock))) << " |\n"
                << "| ... juce_dsp chain | " << instancesInRealTime (cost (names::peer (names::peerJuceDsp, sessionBlock))) << " |\n"
                << "| ... calf LV2 | " << instancesInRealTime (cost (names::peer (names::peerCalf, sessionBlock))) << " |\n"
                << "| ... mda LV2 | " << instancesInRealTime (cost (names::peer (names::peerMda, sessionBlock))) << " |\n";

            const auto slowest512 = slowestOverall (summaryBlock).first;
            // Drops the block suffix from the slowest configuration at block 512 and appends
            // another one, so the overhead compares that same configuration at 32 and 4096. If
            // nothing was measured the name is empty and both costs read 0.
            const auto atBlock = [&slowest512] (int size) { return slowest512.substr (0, slowest512.rfind ('/')) + names::blockSuffix (size); };
            out << "| Per-block fixed overhead, ns (cost of a 32-sample block minus 32 samples at the 4096-block rate), defaults | "
                << perBlockOverheadNs (names::oursDefaults (smallBlock), names::oursDefaults (largeBlock)) << " |\n"
                << "| ... " << slowest512.substr (0, slowest512.rfind ('/')) << " | "
                << perBlockOverheadNs (atBlock (smallBlock), atBlock (largeBlock)) << " |\n";
            // Each peer's overhead is computed the same way from its own block-32 and block-4096
            // runs.
            for (const auto* p : { names::peerJuceDsp, names::peerCalf, names::peerMda })
                out << "| ... " << p << " | " << perBlockOverheadNs (names::peer (p, smallBlock), names::peer (p, largeBlock)) << " |\n";

            out << std::setprecision (1);
            // The scale benchmarks have no cost counter. Their figure is CPU seconds per
            // iteration, shown in microseconds.
            auto micro = [this] (const char* name) { auto m = find (name); return m ? m->secondsPerIteration * 1.0e6 : 0.0; };
            out << "| Instance creation and prepareToPlay, us | " << micro (names::creation) << " |\n"
                << "| State save, us | " << micro (names::stateSave) << " |\n"
                << "| State load, us | " << micro (names::stateLoad) << " |\n"
                << "| Editor open (create, lay out, first paint off-screen), us | " << micro (names::editorOpen) << " |\n";
            const auto memory = find (names::memory);
            // Bytes come from the memory run's counter. sizeof is the compile-time object size,
            // printed alongside.
            out << std::setprecision (0)
                << "| Memory per instance, bytes (the object, sizeof " << sizeof (DuzozodFiltersAudioProcessor)
                << ", and the heap it keeps) | " << (memory ? memory->bytes : 0.0) << " |\n";
        }
    };
}

int main (int argc, char** argv)
{
    // Initialises JUCE's GUI-level framework for the whole run, before any benchmark constructs a
    // processor or editor.
    juce::ScopedJuceInitialiser_GUI framework;

    // This program's options are taken out of argv first, so Google Benchmark never sees them.
    const auto summaryPath = takeOption (argc, argv, "--summary_out=");
    const auto plotPath = takeOption (argc, argv, "--plot_data=");

    benchmark::Initialize (&argc, argv);
    // Any argument still left that Google Benchmark does not know ends the program with status 1
    // before anything runs.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // Registration must come before RunSpecifiedBenchmarks, which runs only what is registered by
    // then.
    bench::registerEngineBenchmarks();
    bench::registerPeerBenchmarks();
    bench::registerScaleBenchmarks();

    CollectingReporter reporter;
    // Returns after every selected benchmark has run, with all results passed through reporter.
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    // The summary reads reporter.results by reference; both live until main returns.
    const Summary summary (reporter.results);
    const auto text = summary.markdown();
    std::cout << '\n'
              << text << std::flush;

    // The same text goes to the file only when --summary_out was given.
    if (!summaryPath.empty())
        std::ofstream (summaryPath) << text;
    if (!plotPath.empty())
    {
        std::ofstream plot (plotPath);
        summary.writePlotData (plot);
    }
    return 0;
}
