#!/usr/bin/env bash
# Builds the release configuration and runs the benchmark program: our signal engine against the
# peers, in one run, with a Markdown summary and a plot of the cost per drive type. Usage:
#   tools/bench.sh [extra Google Benchmark arguments, e.g. --benchmark_filter=block:512]
# Results go to build/release/bench/: summary.md, plot.dat, performance.png.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/build.sh" Release -DDUZOZOD_BUILD_BENCH=ON

out="$root/build/release/bench"
"$out/DuzozodBench" --benchmark_repetitions=3 --benchmark_min_time=0.2 \
    --summary_out="$out/summary.md" --plot_data="$out/plot.dat" "$@"

gnuplot -e "datafile='$out/plot.dat'; outfile='$out/performance.png'" "$root/bench/plot.gp"
echo "Summary: $out/summary.md"
echo "Plot:    $out/performance.png"
