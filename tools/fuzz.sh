#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer, in build/asan)
# and runs each one for a fixed time, side by side, one core each. Usage:
#   tools/fuzz.sh [seconds per target, default $FUZZ_SECONDS or 60] [target...]
# Targets: StateLoaderFuzzer, AudioPathFuzzer (both by default). Each starts from its committed
# seed corpus in fuzz/corpus/ and keeps what it learns in build/fuzz-corpus/; a failing input is
# written to build/fuzz-artifacts/ and the script exits non-zero. Replay one with
#   build/asan/fuzz/<target> <file>
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
settle_juce_source "$root"
seconds="${1:-${FUZZ_SECONDS:-60}}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(StateLoaderFuzzer AudioPathFuzzer)

seed_corpus_of() {
    case "$1" in
        StateLoaderFuzzer) echo state ;;
        AudioPathFuzzer) echo audio ;;
        *) echo "Unknown fuzz target: $1" >&2; exit 2 ;;
    esac
}

"$root/tools/build.sh" asan
fuzzers="$(build_dir_of "$root" asan)/fuzz"

artifacts="$root/build/fuzz-artifacts"
mkdir -p "$artifacts"
pids=()
for target in "${targets[@]}"; do
    seeds="$(seed_corpus_of "$target")"
    corpus="$root/build/fuzz-corpus/$seeds"
    mkdir -p "$corpus"
    dictionary=()
    [ -f "$root/fuzz/$seeds.dict" ] && dictionary=(-dict="$root/fuzz/$seeds.dict")
    echo "Fuzzing $target for $seconds s (log: build/fuzz-artifacts/$target.log)"
    "$fuzzers/$target" "$corpus" "$root/fuzz/corpus/$seeds" "${dictionary[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" > "$artifacts/$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        grep -E "^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)" "$artifacts/${targets[$i]}.log" \
            | sed "s/^/${targets[$i]}: /"
    else
        status=1
        echo "FAILED: ${targets[$i]}; the end of its log:"
        tail -n 60 "$artifacts/${targets[$i]}.log"
    fi
done
exit $status
