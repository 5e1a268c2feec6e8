#!/usr/bin/env bash
# Builds the screenshot tool and renders the editor into docs/editor.png (default values) and
# docs/editor-settings.png (every control away from its default). The editor is painted into an
# image without opening a window, so no display is needed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/tools/framework.sh"
settle_juce_source "$root"
"$root/tools/build.sh" release -DDUZOZOD_BUILD_TESTS=ON
"$(build_dir_of "$root" release)/tools/screenshot/DuzozodScreenshot" "$root/docs"
