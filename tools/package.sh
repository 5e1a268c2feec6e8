#!/usr/bin/env bash
# Builds the release configuration and makes both packages into build/packages/: the Debian
# package (duzozod-radizaz_<version>_amd64.deb, prefix /usr, dependencies computed from the
# binaries) and the release archive (duzozod-radizaz-<version>-linux-x86_64.tar.gz, one folder
# that works where it is unpacked); then lintian checks the Debian package and must report no
# error. Both hold the build that tools/run.sh installs, stripped. Each step prints a line and its
# result; the full output is in build/logs/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
"$root/tools/install-deps.sh" build package
settle_juce_source "$root"
"$root/tools/build.sh" release -DDUZOZOD_BUILD_TESTS=OFF -DDUZOZOD_BUILD_BENCH=OFF

build="$(build_dir_of "$root" release)"
packages="$root/build/packages"
make_packages() {
    rm -rf "$packages"
    cpack --config "$build/CPackConfig.cmake" -B "$packages"
    rm -rf "$packages/_CPack_Packages"
}
run_step "Making the Debian package and the release archive" "$root/build/logs/package.log" make_packages
run_step "Checking the Debian package with lintian" "$root/build/logs/lintian.log" \
    lintian --fail-on error "$packages"/*.deb
sed 's/^/    /' "$root/build/logs/lintian.log"

say
say "Packages in $packages:"
for package in "$packages"/*.deb "$packages"/*.tar.gz; do
    say "    $(basename "$package")"
done
