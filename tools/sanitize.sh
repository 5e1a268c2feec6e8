#!/usr/bin/env bash
# Builds the checking configurations with clang and runs every test registered in each one:
#   asan: AddressSanitizer + UndefinedBehaviorSanitizer, in build/asan (with the fuzz targets);
#   tsan: ThreadSanitizer, in build/tsan (the thread stress test among the others).
# Any sanitizer report fails the test that caused it, and so the run. Usage:
#   tools/sanitize.sh [asan|tsan]...      (both by default)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
settle_juce_source "$root"
configurations=("$@")
[ ${#configurations[@]} -eq 0 ] && configurations=(asan tsan)

# Stop at the first report, with a stack trace; look for leaks at exit.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp"

# The framework opens libX11 itself and unloads it at exit, taking with it the only pointers to
# the library's own caches, which the leak checker then reports. Loaded from the start, the
# library stays, and its caches stay reachable. (Nothing else is preloaded, and only for tests.)
x11_library=libX11.so.6

for configuration in "${configurations[@]}"; do
    preload=()
    case "$configuration" in
        asan) preload=(env LD_PRELOAD="$x11_library") ;;
        tsan) ;;
        *) fail "unknown configuration: $configuration (asan or tsan)"; exit 2 ;;
    esac
    "$root/tools/build.sh" "$configuration"
    folder="$(build_dir_of "$root" "$configuration")"
    run_test_suite "Testing $(basename "$folder")" "$folder" "$root/build/logs/$(basename "$folder")-tests.log" \
        "${preload[@]}"
done
