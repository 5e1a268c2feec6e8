#!/usr/bin/env bash
# The signal engine on ARM64, checked on this machine: cross-compiles the engine library alone
# (no framework) with its oracle test and the exhaustive checks of its maths, with Debian's cross
# compiler for aarch64 (no foreign architecture needed), and runs them under user-mode emulation.
# The vector engine on NEON and in plain C++ must give the reference engine's output and state bit
# for bit, and every form of its tanh, 2^t, sine, power of ten and power must give the correctly
# rounded result. MPFR, which the checks compare with, is neither at hand for ARM64 nor fast
# enough emulated: each check first runs here natively against MPFR and writes the checksums of
# the correctly rounded results, then under emulation compares the ARM64 engine's results with
# them. Usage: tools/check-arm64.sh [N]: the checks take one chunk of 65536 magnitudes in every N
# (64 by default: the whole script took 31 minutes on five busy cores; 1 checks every input,
# which takes about half a day on eight cores emulated). Exits non-zero on any difference.
# Installs what it needs (tools/install-deps.sh arm64). Builds in build/engine-only (natively) and
# build/arm64; logs in build/logs/arm64-*.log.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/steps.sh"
every_nth_chunk="${1:-64}"
"$root/tools/install-deps.sh" arm64

native="$root/build/engine-only"
build="$root/build/arm64"
logs="$root/build/logs"
checksums="$native/checksums"
sysroot=/usr/aarch64-linux-gnu
emulate=(qemu-aarch64-static -L "$sysroot")
checks=(DuzozodTanhCheck DuzozodExp2Check DuzozodBlockMathsCheck)

configure_native() {
    cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUZOZOD_ENGINE_ONLY=ON
}
run_step "Configuring the engine here, for the reference checksums" "$logs/arm64-native-configure.log" configure_native
run_step "Building the engine here" "$logs/arm64-native-build.log" cmake --build "$native" --parallel "$(nproc)"
# A check that finds a difference here still writes its checksums (they are MPFR's), so that the
# ARM64 run below says whether ARM64 differs as well; the script fails at the end.
failed=()
mkdir -p "$checksums"
for check in "${checks[@]}"; do
    run_step "$check against MPFR here, writing its checksums" "$logs/arm64-$check-native.log" \
        "$native/bench/$check" --every-nth-chunk "$every_nth_chunk" --checksums "$checksums/$check.txt" ||
        failed+=("$check here")
done

headers="$(xsimd_headers_folder "$build/xsimd-headers")"

configure() {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DDUZOZOD_ENGINE_ONLY=ON \
        -DDUZOZOD_GTEST_SOURCE=/usr/src/googletest -DDUZOZOD_XSIMD_HEADERS="$headers"
}
run_step "Configuring the engine for ARM64" "$logs/arm64-configure.log" configure
run_step "Building the engine for ARM64" "$logs/arm64-build.log" cmake --build "$build" --parallel "$(nproc)"
run_test_suite "Engine oracle test on ARM64 (emulated)" "$build" "$logs/arm64-tests.log" || failed+=("oracle test on ARM64")
for check in "${checks[@]}"; do
    run_step "$check on ARM64 against those checksums (emulated)" "$logs/arm64-$check.log" \
        "${emulate[@]}" "$build/bench/$check" --every-nth-chunk "$every_nth_chunk" --compare-checksums "$checksums/$check.txt" ||
        failed+=("$check on ARM64")
done
[ ${#failed[@]} -eq 0 ] || { fail "differences in: $(printf '%s, ' "${failed[@]}" | sed 's/, $//')"; exit 1; }
say "ARM64: the engine matches its reference, and its maths is correctly rounded, bit for bit"
