#!/usr/bin/env bash
# The main job: installs what is missing, builds the release plug-in and the render tool,
# installs the plug-in into the user's VST3, LV2 and CLAP folders, and renders a demo through the
# installed VST3 module with a few settings that show what the effect does. Each step prints a
# line and its result; the full output is in build/logs/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"
"$root/tools/install-deps.sh" build
settle_juce_source "$root"
"$root/tools/build.sh" release -DDUZOZOD_BUILD_TESTS=OFF -DDUZOZOD_BUILD_BENCH=OFF

build="$(build_dir_of "$root" release)"
artefacts="$build/DuzozodRadizaz_artefacts/Release"
render="$build/tools/render/DuzozodRender_artefacts/Release/duzozod-render"

vst3_bundle="$HOME/.vst3/Duzozod Radizaz.vst3"
lv2_bundle="$HOME/.lv2/Duzozod Radizaz.lv2"
clap_module="$HOME/.clap/Duzozod Radizaz.clap"
# VST3 hosts on Linux look for a plug-in's presets in the user's preset folder under the vendor's
# and the plug-in's names; the LV2 bundle carries its own.
vst3_presets="$HOME/.vst3/presets/Dirada Lab/Duzozod Radizaz"

install_bundle() { # bundle destination-folder
    mkdir -p "$2"
    rm -rf "$2/$(basename "$1")"
    cp -R "$1" "$2/"
    echo "Installed $2/$(basename "$1")"
}

# Presets of the user's own in the preset folder are left as they are.
install_plugin() {
    install_bundle "$artefacts/VST3/Duzozod Radizaz.vst3" "$(dirname "$vst3_bundle")"
    install_bundle "$artefacts/LV2/Duzozod Radizaz.lv2" "$(dirname "$lv2_bundle")"
    install_bundle "$artefacts/CLAP/Duzozod Radizaz.clap" "$(dirname "$clap_module")"
    mkdir -p "$vst3_presets"
    cp "$build/presets/VST3/"*.vstpreset "$vst3_presets/"
    echo "Installed $(ls "$build/presets/VST3" | wc -l) factory presets into $vst3_presets"
}

demo="$root/build/demo"
render_demo() { # name settings...
    local name="$1"
    shift
    echo "== $name: $*"
    "$render" "$demo/input.wav" "$demo/$name.wav" --plugin "$vst3_bundle" "$@"
}
render_demos() {
    mkdir -p "$demo"
    "$render" --generate-demo "$demo/input.wav"
    render_demo low-pass-sweep --set lp_freq=900 --set lp_res=0.6 --set motion=0.8 --set time=-0.3 \
        --set resonator="LP Freq"
    render_demo warps-fold --set type="Warps Fold" --set drive=0.7 --set gain=6 --set mix=0.8
    render_demo wide-band-pass --set hp_freq=300 --set lp_freq=4000 --set type="VCF Clip" --set drive=0.5 \
        --set wide=0.8
}

run_step "Installing the plug-in" "$root/build/logs/install.log" install_plugin
sed 's/^/    /' "$root/build/logs/install.log"
run_step "Rendering the demo through the installed VST3 module" "$root/build/logs/demo.log" render_demos

say
say "Installed: $vst3_bundle (VST3, presets in $vst3_presets)"
say "           $lv2_bundle (LV2, with its presets)"
say "           $clap_module (CLAP)"
say "Demo input and renders (low-pass-sweep, warps-fold, wide-band-pass): $demo"
say "Render your own files with: $render IN.wav OUT.wav --set ID=VALUE (see --help and --list)"
say "or with a factory preset: $render IN.wav OUT.wav --preset NAME (see --list-presets)"
