#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer, in build/asan)
# and runs each one for a fixed time, a few at once, one core each. Usage:
#   tools/fuzz.sh [SECONDS] [TARGET...]       each target for SECONDS (default $FUZZ_SECONDS or 12):
#                                             the test command's short run
#   tools/fuzz.sh --minutes N [TARGET...]     the long campaign: each target for N minutes
# All targets by default (docs/FUZZING.md describes them). At most $FUZZ_JOBS targets run at once
# (default: the number of cores, at most 3). Each starts from its committed seed corpus in
# fuzz/corpus/ and keeps what it learns in build/fuzz-corpus/<target>/; a failing input is written
# to build/fuzz-artifacts/ and the script exits non-zero. Replay one with
#   build/asan/fuzz/<target> <file>
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
settle_juce_source "$root"

# Each target, its seed corpus (fuzz/corpus/<seeds>, with the dictionary fuzz/<seeds>.dict where
# there is one) and the longest input it is given.
#             target                  seeds         longest input
target_table="StateLoaderFuzzer       state         65536
              AudioPathFuzzer         audio         65536
              StateTextGuardFuzzer    state         65536
              Lv2StateFuzzer          lv2-state     8192
              Lv2EarlierStateFuzzer   earlier-state 8192
              RenderAutomationFuzzer  automation    4096
              RenderSetValueFuzzer    set-value     256
              RenderPresetBankFuzzer  preset-bank   8192
              RenderStateFileFuzzer   state-file    65536
              RenderAudioInputFuzzer  audio-file    8192
              ClapStateFuzzer         clap-state    256"

seconds="${FUZZ_SECONDS:-12}"
if [ "${1:-}" = --minutes ]; then
    [[ "${2:-}" =~ ^[0-9]+$ ]] || { fail "--minutes needs a whole number of minutes"; exit 2; }
    seconds=$(($2 * 60))
    shift 2
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds="$1"
    shift
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && mapfile -t targets < <(awk '{ print $1 }' <<< "$target_table")
jobs="${FUZZ_JOBS:-$(( $(nproc) < 3 ? $(nproc) : 3 ))}"

table_entry() { # target column
    local entry
    entry="$(awk -v target="$1" -v column="$2" '$1 == target { print $column }' <<< "$target_table")"
    [ -n "$entry" ] || { echo "Unknown fuzz target: $1" >&2; exit 2; }
    echo "$entry"
}
for target in "${targets[@]}"; do table_entry "$target" 1 > /dev/null; done

"$root/tools/build.sh" asan
# A sanitizer's report with its stack trace (every report stops the target, as the build asks).
export UBSAN_OPTIONS="print_stacktrace=1"
fuzzers="$(build_dir_of "$root" asan)/fuzz"
artifacts="$root/build/fuzz-artifacts"
mkdir -p "$artifacts"

start_target() { # target
    local target="$1" seeds corpus dictionary=()
    seeds="$(table_entry "$target" 2)"
    corpus="$root/build/fuzz-corpus/$target"
    mkdir -p "$corpus"
    [ -f "$root/fuzz/$seeds.dict" ] && dictionary=(-dict="$root/fuzz/$seeds.dict")
    echo "Fuzzing $target for $seconds s (log: build/fuzz-artifacts/$target.log)"
    "$fuzzers/$target" "$corpus" "$root/fuzz/corpus/$seeds" "${dictionary[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(table_entry "$target" 3)" \
        -print_final_stats=1 -artifact_prefix="$artifacts/$target-" > "$artifacts/$target.log" 2>&1 &
    target_of_pid[$!]="$target"
}

# One line a target: inputs run, inputs a second, the coverage reached and the time taken.
report() { # target
    local log="$artifacts/$1.log"
    awk -v target="$1" '
        /^stat::number_of_executed_units/ { inputs = $2 }
        /^stat::average_exec_per_sec/ { rate = $2 }
        /^#[0-9]+.*cov: / { for (i = 1; i <= NF; ++i) { if ($i == "cov:") cov = $(i + 1); if ($i == "ft:") ft = $(i + 1) } }
        /^Done [0-9]+ runs in [0-9]+ second/ { taken = $5 }
        END { printf "%s: %s inputs, %s inputs/s, cov: %s ft: %s, %s s\n", target, inputs, rate, cov, ft, taken }' "$log"
}

declare -A target_of_pid=()
status=0
next=0
while [ $next -lt ${#targets[@]} ] || [ ${#target_of_pid[@]} -gt 0 ]; do
    while [ $next -lt ${#targets[@]} ] && [ ${#target_of_pid[@]} -lt "$jobs" ]; do
        start_target "${targets[$next]}"
        next=$((next + 1))
    done
    finished=""
    if wait -n -p finished "${!target_of_pid[@]}"; then
        report "${target_of_pid[$finished]}"
    else
        status=1
        echo "FAILED: ${target_of_pid[$finished]}; the end of its log:"
        tail -n 60 "$artifacts/${target_of_pid[$finished]}.log"
    fi
    unset "target_of_pid[$finished]"
done
exit $status
