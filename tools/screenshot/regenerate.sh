#!/usr/bin/env bash
# Builds the screenshot tool and renders the editor into docs/editor.png (default values) and
# docs/editor-settings.png (every control away from its default). The editor is painted into an
# image without opening a window, so no display is needed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/tools/build.sh" Release -DDUZOZOD_BUILD_TESTS=ON
"$root/build/release/tools/screenshot/DuzozodScreenshot" "$root/docs"
