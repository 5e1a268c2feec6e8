#!/usr/bin/env bash
# Regenerates the user's guide's figures from the plug-in's own code: builds the documentation
# tool, writes the data it measures into docs/data and draws docs/*.png from that data with
# gnuplot. Commit the data and the pictures together; the test suite fails when the committed
# data no longer matches what the code does.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
"$root/tools/install-deps.sh"
settle_juce_source "$root"
"$root/tools/build.sh" release

"$(build_dir_of "$root" release)/tools/docgen/duzozod-docgen" --write "$root/docs/data"

plots="$root/tools/docgen/plots"
for figure in drive-curves filter-response modulator width; do
    gnuplot -e "scriptdir='$plots'; datadir='$root/docs/data'; outdir='$root/docs'" "$plots/$figure.gp"
    echo "drew $root/docs/$figure.png"
done
