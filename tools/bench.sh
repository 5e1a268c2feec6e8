#!/usr/bin/env bash
# Builds the release configuration and runs the benchmark program: our signal engine against the
# peers, in one run, with a Markdown summary and a plot of the cost per drive type. Usage:
#   tools/bench.sh [extra Google Benchmark arguments, e.g. --benchmark_filter=block:512]
# Results go to build/release/bench/: summary.md, plot.dat, performance.png.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
"$root/tools/install-deps.sh"
settle_juce_source "$root"
"$root/tools/build.sh" release -DDUZOZOD_BUILD_BENCH=ON

out="$(build_dir_of "$root" release)/bench"
# The vector engine's tanh against the C library's, every input the drive curve can give it.
"$out/DuzozodTanhCheck" || echo "The vector engine's tanh differs from this C library's tanhf (see above)."
# Its modulation factor against the library's exp2f, every value the modulator can give.
"$out/DuzozodFactorCheck" || echo "The vector engine's modulation factor differs from this C library's exp2f (see above)."
# Five repetitions in random order: a burst of load from other processes then spoils one
# repetition of some benchmarks rather than all of one, and the summary keeps the fastest.
"$out/DuzozodBench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_min_time=0.1 \
    --summary_out="$out/summary.md" --plot_data="$out/plot.dat" "$@"

gnuplot -e "datafile='$out/plot.dat'; outfile='$out/performance.png'" "$root/bench/plot.gp"
echo "Summary: $out/summary.md"
echo "Plot:    $out/performance.png"
