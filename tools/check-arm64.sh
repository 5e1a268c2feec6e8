#!/usr/bin/env bash
# The signal engine on ARM64, checked on this machine: cross-compiles the engine library alone
# (no framework) with its oracle test and the exhaustive checks of its tanh and filter factor,
# with Debian's cross compiler for aarch64 (no foreign architecture needed), and runs them under
# user-mode emulation with ARM64's own C library. The vector engine on NEON and in plain C++ must
# give the reference engine's output and state bit for bit, and its tanh and filter factor must
# be that C library's, on every input the engine can give them. Exits non-zero on any difference.
# Installs what it needs (tools/install-deps.sh arm64). Builds in build/arm64; logs in
# build/logs/arm64-*.log. Under emulation the checks take several minutes on all cores.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/steps.sh"
"$root/tools/install-deps.sh" arm64

build="$root/build/arm64"
logs="$root/build/logs"
sysroot=/usr/aarch64-linux-gnu
emulate=(qemu-aarch64-static -L "$sysroot")

# xsimd is header-only and the same for every processor; the cross build takes the headers
# alone, from a folder that holds nothing else (not the rest of the host's include folder).
headers="$build/xsimd-headers"
mkdir -p "$headers"
ln -sfn "$(dirname "$(dpkg -L libxsimd-dev | grep '/xsimd/xsimd.hpp$')")" "$headers/xsimd"

configure() {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DDUZOZOD_ENGINE_ONLY=ON \
        -DDUZOZOD_GTEST_SOURCE=/usr/src/googletest -DDUZOZOD_XSIMD_HEADERS="$headers"
}
run_step "Configuring the engine for ARM64" "$logs/arm64-configure.log" configure
run_step "Building the engine for ARM64" "$logs/arm64-build.log" cmake --build "$build" --parallel "$(nproc)"
run_test_suite "Engine oracle test on ARM64 (emulated)" "$build" "$logs/arm64-tests.log"
run_step "tanh of every drive-curve input against ARM64's tanhf (emulated)" "$logs/arm64-tanh.log" \
    "${emulate[@]}" "$build/bench/DuzozodTanhCheck"
run_step "Filter factor of every modulator value against ARM64's exp2f (emulated)" "$logs/arm64-factor.log" \
    "${emulate[@]}" "$build/bench/DuzozodFactorCheck"
say "ARM64: the engine matches its reference and the C library, bit for bit"
