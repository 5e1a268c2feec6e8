#!/usr/bin/env bash
# Redraws every picture in docs/ that comes from the plug-in's own code: the guide's figures
# (the documentation tool writes the data it measures into docs/data, gnuplot draws them) and
# the editor's screenshots (docs/editor.png at default values, docs/editor-settings.png with
# every control away from its default, painted into an image without a display). Commit the data
# and the pictures together; the test suite fails when the committed data no longer matches what
# the code does. docs/performance.png is a measurement: tools/bench.sh draws it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
"$root/tools/install-deps.sh"
settle_juce_source "$root"
# The screenshot tool is built with the tests, which link the plug-in's shared code the same way.
"$root/tools/build.sh" release -DDUZOZOD_BUILD_TESTS=ON
build="$(build_dir_of "$root" release)"

"$build/tools/docgen/duzozod-docgen" --write "$root/docs/data"
plots="$root/tools/docgen/plots"
for figure in drive-curves filter-response modulator width; do
    gnuplot -e "scriptdir='$plots'; datadir='$root/docs/data'; outdir='$root/docs'" "$plots/$figure.gp"
    echo "drew $root/docs/$figure.png"
done

"$build/tools/screenshot/DuzozodScreenshot" "$root/docs"
