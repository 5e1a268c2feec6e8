#!/usr/bin/env bash
# Configures and builds one configuration of the project in build/<configuration> (with the
# suffix -debian-juce on the fallback, Debian's packaged JUCE; see tools/framework.sh). Usage:
#   tools/build.sh [release|debug|asan|tsan|arm64-release] [extra cmake arguments...]
# release (the default) and debug build with the system compiler; asan (AddressSanitizer +
# UndefinedBehaviorSanitizer, with the fuzz targets) and tsan (ThreadSanitizer) are the checking
# builds, with clang; arm64-release is the release build cross-compiled for ARM64, with the
# folder of arm64 libraries that DUZOZOD_ARM64_LIBRARIES names (tools/package.sh --arch arm64
# makes it) and the xsimd headers folder given as -DDUZOZOD_XSIMD_HEADERS=FOLDER. The output goes
# to build/logs/<configuration>-{configure,build}.log.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
settle_juce_source "$root"

sanitizer_flags="-O1 -gline-tables-only -DNDEBUG"
configuration="$(echo "${1:-release}" | tr '[:upper:]' '[:lower:]')"
shift || true
case "$configuration" in
    release) options=(-DCMAKE_BUILD_TYPE=Release) ;;
    debug) options=(-DCMAKE_BUILD_TYPE=Debug) ;;
    asan) options=(-DDUZOZOD_SANITIZERS=address,undefined -DDUZOZOD_FUZZ=ON) ;;
    tsan) options=(-DDUZOZOD_SANITIZERS=thread) ;;
    arm64-release)
        [ -n "${DUZOZOD_ARM64_LIBRARIES:-}" ] || { fail "arm64-release needs DUZOZOD_ARM64_LIBRARIES"; exit 2; }
        options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake") ;;
    *) fail "unknown configuration: $configuration (release, debug, asan, tsan or arm64-release)"; exit 2 ;;
esac
case "$configuration" in
    # Optimised as the sanitizers' makers advise (-O1: fast enough to run, about 15 % quicker
    # to compile than -O2 on the framework's modules), with line tables for the stack traces.
    asan|tsan) options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang
                         -DCMAKE_CXX_COMPILER=clang++ -DDUZOZOD_BUILD_TESTS=ON
                         "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$sanitizer_flags"
                         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$sanitizer_flags") ;;
esac

build_dir="$(build_dir_of "$root" "$configuration")"
name="$(basename "$build_dir")"
# Paths relative to the checkout (the framework is installed inside it, see tools/framework.sh),
# so that another clone of the project reuses the cache.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

configure() {
    cmake -S "$root" -B "$build_dir" -G Ninja -DDUZOZOD_JUCE_SOURCE="$DUZOZOD_JUCE_SOURCE" "${options[@]}" "$@"
}
mkdir -p "$build_dir"
run_step "Configuring $name" "$root/build/logs/$name-configure.log" configure "$@"
# The configure step names the framework it builds on.
grep -h "^-- Framework:" "$root/build/logs/$name-configure.log" | sed 's/^-- /    /' || true
run_step "Building $name" "$root/build/logs/$name-build.log" cmake --build "$build_dir" --parallel "$(nproc)"
