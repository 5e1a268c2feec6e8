#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-in and tests) and runs the test suite; then
# the same suites under the sanitizers and each fuzz target for $FUZZ_SECONDS (default 60)
# seconds. Usage:
#   tools/test.sh            everything above
#   tools/test.sh --release  the release build's suite only (without building the benchmark)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
"$root/tools/install-deps.sh"
settle_juce_source "$root"

if [ "${1:-}" = --release ]; then
    # The benchmark is no test: the release suite alone leaves it out.
    "$root/tools/build.sh" release -DDUZOZOD_BUILD_TESTS=ON -DDUZOZOD_BUILD_BENCH=OFF
    (cd "$(build_dir_of "$root" release)" && ctest --no-tests=error --output-on-failure --parallel "$(nproc)")
    exit 0
fi

"$root/tools/build.sh" release -DDUZOZOD_BUILD_TESTS=ON -DDUZOZOD_BUILD_BENCH=ON
(cd "$(build_dir_of "$root" release)" && ctest --no-tests=error --output-on-failure --parallel "$(nproc)")

"$root/tools/sanitize.sh"
"$root/tools/fuzz.sh" "${FUZZ_SECONDS:-60}"
