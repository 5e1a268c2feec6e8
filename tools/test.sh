#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-in and tests) and runs the test suite; then
# the same suites under the sanitizers, each fuzz target for $FUZZ_SECONDS (default 12) seconds,
# and, on x86-64, the product cross-built for ARM64 and run under emulation
# (tools/check-arm64.sh --product). Each step prints a line and its result; the full output is in
# build/logs/. Usage:
#   tools/test.sh            everything above
#   tools/test.sh --release  the release build's suite only (without building the benchmark)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
"$root/tools/install-deps.sh" build test
settle_juce_source "$root"

release_only=false
[ "${1:-}" = --release ] && release_only=true
# The benchmark is no test: it is built with everything, so that it keeps compiling, but not for
# the release suite alone.
bench=ON
$release_only && bench=OFF

"$root/tools/build.sh" release -DDUZOZOD_BUILD_TESTS=ON -DDUZOZOD_BUILD_BENCH=$bench
release="$(build_dir_of "$root" release)"
run_test_suite "Testing $(basename "$release")" "$release" "$root/build/logs/$(basename "$release")-tests.log"
$release_only && { say "All release tests passed"; exit 0; }

"$root/tools/sanitize.sh"
"$root/tools/fuzz.sh"
if [ "$(dpkg --print-architecture)" = amd64 ]; then
    "$root/tools/check-arm64.sh" --product
    say "All tests passed: release, sanitizers, fuzzers and the ARM64 product"
else
    say "All tests passed: release, sanitizers and fuzzers (the ARM64 check is made on x86-64)"
fi
