#!/bin/sh
# Makes the Debian package from the build into a scratch folder, as tools/package.sh does, and
# checks it with lintian, which must report no error (warnings and notes are printed). Usage:
#   lint-package.sh BUILD_DIR SCRATCH_DIR
set -eu
build="$1" scratch="$2"
rm -rf "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" > "$scratch.log" 2>&1 || { cat "$scratch.log"; exit 1; }
lintian --fail-on error "$scratch"/*.deb
echo "lintian reports no error on $(basename "$scratch"/*.deb)"
