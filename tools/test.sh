#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-in and tests) and runs the test suite; then
# the same suites under the sanitizers and each fuzz target for $FUZZ_SECONDS (default 60) seconds.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/build.sh" Release -DDUZOZOD_BUILD_TESTS=ON
cd "$root/build/release"
ctest --no-tests=error --output-on-failure --parallel "$(nproc)"

"$root/tools/sanitize.sh"
"$root/tools/fuzz.sh" "${FUZZ_SECONDS:-60}"
