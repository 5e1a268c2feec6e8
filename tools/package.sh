#!/usr/bin/env bash
# Builds the release configuration and makes both packages into build/packages/: the Debian
# package (duzozod-radizaz_<version>_amd64.deb, prefix /usr, dependencies computed from the
# binaries) and the release archive (duzozod-radizaz-<version>-linux-x86_64.tar.gz, one folder
# that works where it is unpacked); then lintian checks the Debian package and must report no
# error. Both hold the build that tools/run.sh installs, stripped. Each step prints a line and its
# result; the full output is in build/logs/.
# Usage: tools/package.sh [--arch arm64]
# --arch arm64 cross-compiles the whole product for ARM64 (build/arm64-release) with Debian's
# cross compiler and Debian's arm64 packages of the libraries, which it fetches once into
# build/arm64-sysroot (tools/arm64-roots.sh; the machine's apt and dpkg set-up is left as it is),
# and makes duzozod-radizaz_<version>_arm64.deb and duzozod-radizaz-<version>-linux-aarch64.tar.gz
# beside the packages of this processor. The programs that the build runs (the framework's VST3
# manifest helper, the presets and LV2 description writers, help2man over --help) run under
# user-mode emulation.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
native="$(dpkg --print-architecture)"
arch="$native"
case "${1:-}" in
    "") ;;
    --arch) arch="${2:?--arch needs arm64}" ;;
    *) fail "unknown option: $1 (--arch arm64)"; exit 2 ;;
esac
build_options=(-DDUZOZOD_BUILD_TESTS=OFF -DDUZOZOD_BUILD_BENCH=OFF)
packaging_environment=()
if [ "$arch" = "$native" ]; then
    "$root/tools/install-deps.sh" build package
    configuration=release
elif [ "$arch" = arm64 ]; then
    source "$root/tools/arm64-roots.sh"
    "$root/tools/install-deps.sh" build package arm64-package
    export DUZOZOD_ARM64_LIBRARIES="$root/build/arm64-sysroot"
    # The libraries' development packages, and the C++ runtime that the build's own programs
    # need under emulation; their files are listed where they are on this machine, as
    # dpkg-shlibdeps looks them up.
    prepare_arm64_root "$DUZOZOD_ARM64_LIBRARIES" "Libraries for the cross build" --lists-name-this-machine \
        $("$root/tools/install-deps.sh" --list libraries) libstdc++6
    configuration=arm64-release
    build_options+=(-DDUZOZOD_XSIMD_HEADERS="$(xsimd_headers_folder "$root/build/arm64-release-xsimd")")
    packaging_environment=(DEB_HOST_ARCH=arm64 DPKG_ADMINDIR="$DUZOZOD_ARM64_LIBRARIES/var/lib/dpkg")
else
    fail "packages are made for this machine's processor ($native) or arm64, not $arch"
    exit 2
fi
settle_juce_source "$root"
"$root/tools/build.sh" "$configuration" "${build_options[@]}"

build="$(build_dir_of "$root" "$configuration")"
packages="$root/build/packages"
archive_processor="$(sed -n 's/^JUCE_TARGET_ARCHITECTURE:[A-Z]*=//p' "$build/CMakeCache.txt")"
# The packages made earlier for the other processor stay.
make_packages() {
    mkdir -p "$packages"
    rm -f "$packages"/*_"$arch".deb "$packages"/*-linux-"$archive_processor".tar.gz
    env "${packaging_environment[@]}" cpack --config "$build/CPackConfig.cmake" -B "$packages"
    rm -rf "$packages/_CPack_Packages"
}
run_step "Making the Debian package and the release archive for $arch" "$root/build/logs/package-$arch.log" make_packages
run_step "Checking the Debian package with lintian" "$root/build/logs/lintian-$arch.log" \
    lintian --fail-on error "$packages"/*_"$arch".deb
sed 's/^/    /' "$root/build/logs/lintian-$arch.log"

say
say "Packages in $packages:"
for package in "$packages"/*_"$arch".deb "$packages"/*-linux-"$archive_processor".tar.gz; do
    say "    $(basename "$package")"
done
