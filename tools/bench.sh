#!/usr/bin/env bash
# Builds the release configuration and runs the benchmark program: our signal engine against the
# peers, in one run, with a Markdown summary and a plot of the cost per drive type. Usage:
#   tools/bench.sh [extra Google Benchmark arguments, e.g. --benchmark_filter=block:512]
# Results go to build/release/bench/: summary.md, plot.dat, performance.png.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
"$root/tools/install-deps.sh" build test
settle_juce_source "$root"
"$root/tools/build.sh" release -DDUZOZOD_BUILD_BENCH=ON

out="$(build_dir_of "$root" release)/bench"
# The engine's maths against MPFR's correctly rounded results, every input the engine can give
# each function: tanh (the drive curve), 2^t (the modulator), and the sine, power of ten and
# power of the block values. Each takes minutes on all cores.
for check in DuzozodTanhCheck DuzozodExp2Check DuzozodBlockMathsCheck; do
    "$out/$check" || echo "$check: not every result of the engine's maths is correctly rounded (see above)."
done
# Five repetitions in random order: a burst of load from other processes then spoils one
# repetition of some benchmarks rather than all of one, and the summary keeps the fastest.
"$out/DuzozodBench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_min_time=0.1 \
    --summary_out="$out/summary.md" --plot_data="$out/plot.dat" "$@"

gnuplot -e "datafile='$out/plot.dat'; outfile='$out/performance.png'" "$root/bench/plot.gp"
echo "Summary: $out/summary.md"
echo "Plot:    $out/performance.png"
