#!/usr/bin/env bash
# The main job: installs what is missing, builds the release plug-in and installs it into the
# user's VST3 folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/build.sh" Release -DDUZOZOD_BUILD_TESTS=OFF

bundle="$root/build/release/DuzozodRadizaz_artefacts/Release/VST3/Duzozod Radizaz.vst3"
destination="$HOME/.vst3"
mkdir -p "$destination"
rm -rf "$destination/Duzozod Radizaz.vst3"
cp -R "$bundle" "$destination/"
echo "Installed the VST3 plug-in: $destination/Duzozod Radizaz.vst3"
