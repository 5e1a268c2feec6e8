#!/usr/bin/env bash
# Measures what batch rendering gains: renders copies of the 8-second demo input (100 unless told
# otherwise) once one file at a time (--jobs 1) and once on every core (the default), and prints
# the wall-clock times, the speed-up and how many cores were busy on average. Other work on the
# machine takes cores away from the second run, so run it on an otherwise idle machine. Needs a
# release build (tools/build.sh). Usage:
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

cores=$(nproc)
read -r one_wall one_cpu < <(timed_batch 1)
read -r all_wall all_cpu < <(timed_batch "$cores")
awk -v files="$files" -v cores="$cores" -v ow="$one_wall" -v oc="$one_cpu" -v aw="$all_wall" -v ac="$all_cpu" 'BEGIN {
    printf "Rendered %d files of 8.25 s each (tail included) with the preset \"Slow Dark Sweep\"\n", files
    printf "  one file at a time (--jobs 1): %6.2f s, %4.1f cores busy\n", ow, oc / ow
    printf "  on all %d cores (--jobs %d):    %6.2f s, %4.1f cores busy\n", cores, cores, aw, ac / aw
    printf "  speed-up:                      %6.2f x\n", ow / aw
}'
