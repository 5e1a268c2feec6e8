#!/usr/bin/env bash
# The plug-in on ARM64, checked on this machine under user-mode emulation (qemu-user), in two
# parts; both by default, or the one named. Exits non-zero on any difference.
# Usage: tools/check-arm64.sh [--engine | --product] [N]
#
# --engine: the signal engine. Cross-compiles the engine library alone (no framework) with its
# oracle test and the exhaustive checks of its maths, with Debian's cross compiler for aarch64 and
# its own C library (no foreign architecture needed), and runs them emulated. The vector engine
# on NEON and in plain C++ must give the reference engine's output and state bit for bit, and
# every form of its tanh, 2^t, sine, power of ten and power must give the correctly rounded
# result. MPFR, which the checks compare with, is neither at hand for ARM64 nor fast enough
# emulated: each check first runs here natively against MPFR and writes the checksums of the
# correctly rounded results, then under emulation compares the ARM64 engine's results with them.
# The checks take one chunk of 65536 magnitudes in every N (64 by default: this part took 31
# minutes on five busy cores; 1 checks every input, about half a day on eight cores emulated).
# Builds in build/engine-only (natively) and build/arm64.
#
# --product: the product as users install it. Makes the arm64 packages and this machine's
# (tools/package.sh --arch arm64, tools/package.sh), prepares once, and keeps, an arm64 Debian
# root in build/arm64-root with the arm64 package's dependencies, lilv-utils and lv2file
# (tools/arm64-roots.sh), installs the arm64 package into it with dpkg --root, and there, emulated:
# lv2ls must list the plug-in, the installed VST3 module's manifest must name its three classes,
# and every factory preset, rendered over the demo input by the render tool through the
# installed VST3 and CLAP modules and by lv2file through the installed LV2 bundle, must give the
# samples of the amd64 package's render tool, bit for bit. Works in build/arm64-check.
#
# Installs what it needs (tools/install-deps.sh arm64, and the packages' groups); logs in
# build/logs/arm64-*.log.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
source "$root/tools/arm64-roots.sh"
parts=(engine product)
case "${1:-}" in
    --engine) parts=(engine); shift ;;
    --product) parts=(product); shift ;;
esac
every_nth_chunk="${1:-64}"
"$root/tools/install-deps.sh" arm64

logs="$root/build/logs"
failed=()

check_engine() {
    local native="$root/build/engine-only" build="$root/build/arm64"
    local checksums="$native/checksums" emulate=(qemu-aarch64-static -L /usr/aarch64-linux-gnu)
    local checks=(DuzozodTanhCheck DuzozodExp2Check DuzozodBlockMathsCheck) check headers

    configure_native() {
        cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUZOZOD_ENGINE_ONLY=ON
    }
    run_step "Configuring the engine here, for the reference checksums" "$logs/arm64-native-configure.log" configure_native
    run_step "Building the engine here" "$logs/arm64-native-build.log" cmake --build "$native" --parallel "$(nproc)"
    # A check that finds a difference here still writes its checksums (they are MPFR's), so that
    # the ARM64 run below says whether ARM64 differs as well; the script fails at the end.
    mkdir -p "$checksums"
    for check in "${checks[@]}"; do
        run_step "$check against MPFR here, writing its checksums" "$logs/arm64-$check-native.log" \
            "$native/bench/$check" --every-nth-chunk "$every_nth_chunk" --checksums "$checksums/$check.txt" ||
            failed+=("$check here")
    done

    headers="$(xsimd_headers_folder "$build/xsimd-headers")"
    configure() {
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DDUZOZOD_ENGINE_ONLY=ON \
            -DDUZOZOD_GTEST_SOURCE=/usr/src/googletest -DDUZOZOD_XSIMD_HEADERS="$headers"
    }
    run_step "Configuring the engine for ARM64" "$logs/arm64-configure.log" configure
    run_step "Building the engine for ARM64" "$logs/arm64-build.log" cmake --build "$build" --parallel "$(nproc)"
    run_test_suite "Engine oracle test on ARM64 (emulated)" "$build" "$logs/arm64-tests.log" || failed+=("oracle test on ARM64")
    for check in "${checks[@]}"; do
        run_step "$check on ARM64 against those checksums (emulated)" "$logs/arm64-$check.log" \
            "${emulate[@]}" "$build/bench/$check" --every-nth-chunk "$every_nth_chunk" --compare-checksums "$checksums/$check.txt" ||
            failed+=("$check on ARM64")
    done
}

# The product part's folders and programs.
runtime="$root/build/arm64-root"
work="$root/build/arm64-check"
lv2_uri=urn:diradalab:duzozod-radizaz
vst3_bundle="/usr/lib/vst3/Duzozod Radizaz.vst3"
clap_module="/usr/lib/clap/Dirada Lab/Duzozod Radizaz.clap"
# The render tool's default block length, which lv2file is given too.
render_block=512
# Emulated, in the arm64 root, with the plug-in's installed folders as the only LV2 path.
in_arm64_root() {
    env LV2_PATH=/usr/lib/lv2 qemu-aarch64-static -L "$runtime" "$@"
}

# The package's dependencies by name (the first of alternatives), to fetch for the root.
dependencies_of() { # package.deb
    dpkg-deb --field "$1" Depends | tr ',' '\n' | sed -e 's/|.*//' -e 's/(.*)//' -e 's/ //g' | grep .
}

# dpkg checks the package's dependencies against the root's database; its log goes into the root
# too (the machine's dpkg configuration names the machine's log). Under fakeroot, as whoever runs
# the check, so that the root stays theirs; with the system folders that dpkg looks for its helper
# programs in, which a user's PATH may lack. Were the package to have maintainer scripts, they
# would run with this machine's shell, told the root (DPKG_ROOT).
install_into_root() { # package.deb
    mkdir -p "$runtime/var/log"
    PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin" fakeroot dpkg --root="$runtime" --log="$runtime/var/log/dpkg.log" \
        --force-not-root --force-script-chrootless --install "$1"
    dpkg-query --admindir="$runtime/var/lib/dpkg" --show --showformat='Installed: ${Package} ${Version} ${Architecture}\n' duzozod-radizaz
}

# Every program and module the package installed is an ARM64 one.
binaries_are_arm64() {
    local listed elf
    listed="$(dpkg-query --admindir="$runtime/var/lib/dpkg" --listfiles duzozod-radizaz | sed "s#^#$runtime#")"
    elf="$(echo "$listed" | xargs -d '\n' file -N | grep ': *ELF')" || { echo "no ELF file in the package"; return 1; }
    echo "$elf" | sed "s#^$runtime##"
    ! echo "$elf" | grep -v 'ARM aarch64'
}

lists_the_plugin() {
    in_arm64_root "$runtime/usr/bin/lv2ls" | tee /dev/stderr | grep -qx "$lv2_uri" || { echo "lv2ls does not list $lv2_uri"; return 1; }
}

# The installed manifest names the module's three classes, as the amd64 package's does.
manifest_names_three_classes() { # amd64 package folder
    local manifest="Contents/Resources/moduleinfo.json" classes
    classes="$(grep -c '"CID"' "$runtime$vst3_bundle/$manifest")"
    echo "$classes classes in the installed module's moduleinfo.json"
    [ "$classes" -eq 3 ] && cmp "$runtime$vst3_bundle/$manifest" "$1$vst3_bundle/$manifest"
}

# The samples of a WAV file, as 32-bit floats: their checksum, or a failure if there are none.
samples_of() { # file.wav
    ffmpeg -nostdin -v error -y -i "$1" -f f32le -c:a pcm_f32le "$1.f32" && [ -s "$1.f32" ] &&
        sha256sum < "$1.f32" | cut -d' ' -f1
}

# The preset rendered by the amd64 package's render tool, and emulated by the arm64 one through
# the installed VST3 and CLAP modules and by lv2file through the installed LV2 bundle.
render_preset() { # amd64-package-folder name
    local amd64="$1" name="$2" renders="$work/renders"
    "$amd64/usr/bin/duzozod-render" "$work/input.wav" "$renders/$name.amd64.wav" --preset "$name" \
        --bits 32f --no-tail --plugin "$amd64$vst3_bundle" > /dev/null &&
    # qemu-user looks some system calls' paths up in the root but not all (not the one that tells
    # whether a file exists), so the installed bundle is named as this machine sees it.
    in_arm64_root "$runtime/usr/bin/duzozod-render" "$work/input.wav" "$renders/$name.vst3.wav" \
        --preset "$name" --bits 32f --no-tail --block "$render_block" --plugin "$runtime$vst3_bundle" > /dev/null &&
    in_arm64_root "$runtime/usr/bin/duzozod-render" "$work/input.wav" "$renders/$name.clap.wav" \
        --preset "$name" --bits 32f --no-tail --block "$render_block" --plugin "$runtime$clap_module" > /dev/null &&
    in_arm64_root "$runtime/usr/bin/lv2file" -i "$work/input.wav" -o "$renders/$name.lv2.wav" \
        -b "$render_block" -P "$name" "$lv2_uri" > /dev/null
}

render_every_preset() { # amd64-package-folder
    local amd64="$1" preset name reference format differ=0 count=0 formats=3
    mkdir -p "$work/renders"
    # The demo input in 32-bit floats, which lv2file writes its output in too.
    "$amd64/usr/bin/duzozod-render" --generate-demo "$work/demo.wav"
    ffmpeg -nostdin -v error -y -i "$work/demo.wav" -c:a pcm_f32le "$work/input.wav"
    for preset in "$runtime/usr/share/vst3/presets/Dirada Lab/Duzozod Radizaz/"*.vstpreset; do
        name="$(basename "$preset" .vstpreset)"
        count=$((count + 1))
        if ! render_preset "$amd64" "$name" || ! reference="$(samples_of "$work/renders/$name.amd64.wav")"; then
            echo "$name: a render FAILED"
            differ=$((differ + formats))
            continue
        fi
        for format in vst3 clap lv2; do
            if [ "$(samples_of "$work/renders/$name.$format.wav")" = "$reference" ]; then
                echo "$name ($format): the amd64 samples"
            else
                echo "$name ($format): DIFFERS from the amd64 render"
                differ=$((differ + 1))
            fi
        done
    done
    echo "$count presets, $((formats * count)) arm64 renders, $differ differ"
    [ "$count" -gt 0 ] && [ "$differ" -eq 0 ]
}

check_product() {
    local arm64_deb amd64_deb amd64="$work/amd64-package"
    [ "$(dpkg --print-architecture)" = amd64 ] ||
        { fail "the product part compares with the amd64 package, made on an x86-64 machine"; exit 2; }
    bash "$root/tools/package.sh" --arch arm64
    bash "$root/tools/package.sh"
    arm64_deb="$(ls "$root"/build/packages/duzozod-radizaz_*_arm64.deb)"
    amd64_deb="$(ls "$root"/build/packages/duzozod-radizaz_*_amd64.deb)"
    prepare_arm64_root "$runtime" "Root to run the arm64 package in" $(dependencies_of "$arm64_deb") lilv-utils lv2file
    rm -rf "$work"
    mkdir -p "$work"
    dpkg-deb -x "$amd64_deb" "$amd64"
    run_step "Installing $(basename "$arm64_deb") into the root (dpkg --root)" "$logs/arm64-install.log" \
        install_into_root "$arm64_deb" || { failed+=("installing the package"); return; }
    run_step "The installed programs and modules are ARM aarch64 files" "$logs/arm64-binaries.log" binaries_are_arm64 ||
        failed+=("the binaries' processor")
    run_step "lv2ls in the root lists the plug-in (emulated)" "$logs/arm64-lv2ls.log" lists_the_plugin ||
        failed+=("lv2ls")
    run_step "The installed VST3 module's manifest" "$logs/arm64-manifest.log" manifest_names_three_classes "$amd64" ||
        failed+=("the VST3 manifest")
    sed 's/^/    /' "$logs/arm64-manifest.log"
    run_step "Every factory preset through the installed VST3, CLAP and LV2 plug-ins (emulated), against amd64" \
        "$logs/arm64-renders.log" render_every_preset "$amd64" || failed+=("the renders")
    tail -n 1 "$logs/arm64-renders.log" | sed 's/^/    /'
}

for part in "${parts[@]}"; do
    "check_$part"
done
[ ${#failed[@]} -eq 0 ] || { fail "differences in: $(printf '%s, ' "${failed[@]}" | sed 's/, $//')"; exit 1; }
say "ARM64 (${parts[*]}): the same results as on this machine, bit for bit"
