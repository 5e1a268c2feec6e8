#!/usr/bin/env bash
# Measures what batch rendering gains: renders copies of the 8-second demo input (100 unless told
# otherwise) once one file at a time (--jobs 1) and once on every core (the default), and prints
# the wall-clock times, the speed-up, how many cores were busy on average, and how many cores the
# machine gives a plain busy loop right after. Other work on the machine, or a virtual machine's
# host, takes cores away from the parallel run, so the speed-up is bounded by that last figure
# rather than by the core count. Needs a release build (tools/build.sh). Usage:
#   tools/render/batch-speedup.sh [number-of-files]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/tools/framework.sh"
settle_juce_source "$root"
render="$(build_dir_of "$root" release)/tools/render/DuzozodRender_artefacts/Release/duzozod-render"
files="${1:-100}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/in"
"$render" --generate-demo "$work/in/demo-1.wav" > /dev/null
for i in $(seq 2 "$files"); do cp "$work/in/demo-1.wav" "$work/in/demo-$i.wav"; done

timed_batch() { # jobs; prints "wall-seconds cpu-seconds"
    local TIMEFORMAT='%R %U %S'
    { time "$render" "$work/in" --out-dir "$work/out-$1" --jobs "$1" --preset "Slow Dark Sweep" > /dev/null; } 2>&1 \
        | awk '{ print $1, $2 + $3 }'
}

# How many cores the machine gives right now: one busy loop per core for a second, and the CPU
# time they got. On a shared or virtual machine this can be well below the core count.
cores_available() {
    local TIMEFORMAT='%R %U %S'
    { time (for _ in $(seq "$cores"); do timeout 1 sh -c 'while :; do :; done' & done; wait); } 2>&1 \
        | awk '{ print ($2 + $3) / $1 }'
}

cores=$(nproc)
read -r one_wall one_cpu < <(timed_batch 1)
read -r all_wall all_cpu < <(timed_batch "$cores")
available=$(cores_available)
awk -v files="$files" -v cores="$cores" -v ow="$one_wall" -v oc="$one_cpu" -v aw="$all_wall" -v ac="$all_cpu" \
    -v available="$available" 'BEGIN {
    printf "Rendered %d files of 8.25 s each (tail included) with the preset \"Slow Dark Sweep\"\n", files
    printf "  one file at a time (--jobs 1): %6.2f s, %4.1f cores busy\n", ow, oc / ow
    printf "  on all %d cores (--jobs %d):    %6.2f s, %4.1f cores busy\n", cores, cores, aw, ac / aw
    printf "  speed-up:                      %6.2f x\n", ow / aw
    printf "  cores the machine gave a plain busy loop just after: %.1f of %d\n", available, cores
}'
