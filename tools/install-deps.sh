#!/usr/bin/env bash
# Installs the Debian packages of the groups named, skipping those already present, with sudo when
# not run as root. Usage: tools/install-deps.sh [GROUP]... (build by default), or
# tools/install-deps.sh --list GROUP to print a group's packages.
#   build:    building and running the plug-in, its render tool and the standalone application
#             (with the CLAP headers, which come with dpf-source),
#             and fetching the framework (tools/framework.sh); with the libraries below;
#   libraries: the development packages of the libraries the plug-in builds on (also what the
#             arm64 cross build takes from Debian's arm64 packages);
#   test:     what only the tests, checking builds, benchmark, exhaustive checks (MPFR) and docs
#             need;
#   package:  making and checking the Debian package and the release archive (tools/package.sh);
#   arm64:    the checks on ARM64 (tools/check-arm64.sh): Debian's cross compiler, user-mode
#             emulation, GoogleTest's sources, and this processor's compiler and MPFR for the
#             engine checks' reference run; fakeroot to install the arm64 package into its root
#             and ffmpeg to compare the renders' samples;
#   arm64-package: the cross build of the whole product for arm64 (tools/package.sh --arch arm64):
#             Debian's cross compiler and user-mode emulation for the programs the build runs
#             (with the build group, whose archive keyring checks the arm64 packages);
#   fallback: Debian's packaged JUCE (7.0.5 on Debian 12, 8.0.6 on Debian 13), used only when
#             JUCE 8.0.6 cannot be had otherwise.
# apt's output goes to build/logs/packages-<groups>.log.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/steps.sh"

packages_of() { # group
    case "$1" in
        build) echo build-essential cmake ninja-build pkg-config ccache git ca-certificates \
                    dpkg-dev patch xz-utils debian-archive-keyring libxsimd-dev help2man dpf-source \
                    $(packages_of libraries) ;;
        libraries) echo libasound2-dev libfreetype-dev libfontconfig-dev \
                        libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev \
                        libxcomposite-dev libflac-dev libpng-dev libjpeg-dev zlib1g-dev lv2-dev ;;
        test) echo libgtest-dev libbenchmark-dev libmpfr-dev xvfb xauth libxtst-dev fonts-liberation gnuplot-nox \
                   lilv-utils liblilv-dev lv2file ffmpeg calf-plugins mda-lv2 clang libclang-rt-dev llvm \
                   sordi desktop-file-utils $(packages_of package) ;;
        package) echo file lintian ;;
        arm64) echo cmake ninja-build g++ libxsimd-dev libgtest-dev libmpfr-dev g++-aarch64-linux-gnu qemu-user-static fakeroot ffmpeg ;;
        arm64-package) echo g++-aarch64-linux-gnu qemu-user-static ;;
        fallback) echo juce-modules-source ;;
        *) fail "unknown package group: $1 (build, test, package, arm64, arm64-package or fallback)" ;;
    esac
}

# --list GROUP prints the group's packages instead.
if [ "${1:-}" = --list ]; then
    packages_of "$2"
    exit 0
fi
groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build)
missing=()
for group in "${groups[@]}"; do
    for package in $(packages_of "$group"); do
        dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" || missing+=("$package")
    done
done
[ ${#missing[@]} -eq 0 ] && { say "Packages: all present (${groups[*]})"; exit 0; }

sudo_command=()
[ "$(id -u)" -ne 0 ] && sudo_command=(sudo)
install_missing() {
    "${sudo_command[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_command[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}
run_step "Packages: installing ${#missing[@]} (${missing[*]})" "$root/build/logs/packages-$(IFS=-; echo "${groups[*]}").log" install_missing
