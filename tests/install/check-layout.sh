#!/usr/bin/env bash
# Installs the build into a scratch folder, as the Debian package lays it out (DESTDIR, prefix
# /usr, stripped) and as the release archive's folder does, and checks each layout: every file
# where users, hosts, the desktop and man look for it and nothing else, the installed programs
# running from there, the render tool finding the module installed beside or above it and
# rendering the same audio through it as through the build's own. The machine is left as it was.
# Usage: check-layout.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR VERSION VST3_BUNDLE LV2_BUNDLE PRESET_FOLDER
# (the last three as the build made them).
set -euo pipefail
source="$1" build="$2" scratch="$3" version="$4" built_vst3="$5" built_lv2="$6" built_presets="$7"
vst3="$(basename "$built_vst3")"
lv2="$(basename "$built_lv2")"
presets="Dirada Lab/Duzozod Radizaz"
failures=0

failed() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The files under a folder, one relative path a line, sorted.
files_in() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# The paths expected under a layout's root: the bundles as built, the presets as written, and the
# fixed files given.
expected_files() { # vst3-folder lv2-folder preset-folder guide-folder fixed-file...
    local vst3_folder="$1" lv2_folder="$2" preset_folder="$3" guide_folder="$4"
    shift 4
    {
        files_in "$built_vst3" | sed "s|^|$vst3_folder$vst3/|"
        files_in "$built_lv2" | sed "s|^|$lv2_folder$lv2/|"
        files_in "$built_presets" | grep '\.vstpreset$' | sed "s|^|$preset_folder/|"
        for page in GUIDE.md $(grep -o '([a-z0-9-]*\.png)' "$source/docs/GUIDE.md" | tr -d '()' | sort -u); do
            echo "$guide_folder/$page"
        done
        printf '%s\n' "$@"
    } | LC_ALL=C sort
}

check_files() { # layout-name root expected-list
    local difference
    difference=$(diff <(echo "$3") <(files_in "$2") || true)
    [ -z "$difference" ] || failed "$1: the installed files differ from the expected ones (< missing, > not expected):
$difference"
}

check_output() { # what expected-text command...
    local what="$1" expected="$2" output
    shift 2
    output=$("$@" 2>&1) || { failed "$what: exit code $? ($output)"; return; }
    [[ "$output" == *"$expected"* ]] || failed "$what: expected \"$expected\" in: $output"
}

# The render tool without --plugin, from where it was installed: the module that it names, and a
# render through it, and one through the installed CLAP module, identical to one through the
# build's module.
check_render_tool() { # layout-name tool expected-module installed-clap-module
    check_output "$1: the render tool's module" "Plug-in: $3" "$2" --list
    "$2" --generate-demo "$scratch/demo.wav" > /dev/null
    "$2" "$scratch/demo.wav" "$scratch/installed.wav" --preset "Wobble Fold" > /dev/null
    "$2" "$scratch/demo.wav" "$scratch/installed-clap.wav" --preset "Wobble Fold" --plugin "$4" > /dev/null
    "$2" "$scratch/demo.wav" "$scratch/built.wav" --preset "Wobble Fold" --plugin "$built_vst3" > /dev/null
    cmp -s "$scratch/installed.wav" "$scratch/built.wav" || failed "$1: the installed module renders other audio than the built one"
    cmp -s "$scratch/installed-clap.wav" "$scratch/built.wav" || failed "$1: the installed CLAP module renders other audio than the built VST3 one"
}

rm -rf "$scratch"
mkdir -p "$scratch/home"
export HOME="$scratch/home"

#------------------------------------------------------------------------------
# The system layout, as the Debian package installs it.
DESTDIR="$scratch/system" cmake --install "$build" --prefix /usr --strip > "$scratch/system.log"
root="$scratch/system/usr"
check_files "system layout" "$root" "$(expected_files lib/vst3/ lib/lv2/ "share/vst3/presets/$presets" share/doc/duzozod-radizaz \
    "lib/clap/Dirada Lab/Duzozod Radizaz.clap" bin/duzozod-render bin/duzozod-radizaz share/doc/duzozod-radizaz/LICENSE \
    share/man/man1/duzozod-render.1.gz share/man/man1/duzozod-radizaz.1.gz \
    share/applications/duzozod-radizaz.desktop share/icons/hicolor/256x256/apps/duzozod-radizaz.png)"

for program in duzozod-render duzozod-radizaz; do
    check_output "$program --version" "$program (Duzozod Radizaz) $version
Built on JUCE " "$root/bin/$program" --version
    check_output "$program's manual page" "$program" sh -c "zcat '$root/share/man/man1/$program.1.gz' | grep -A2 '^\.SH SYNOPSIS'"
done
check_render_tool "system layout" "$root/bin/duzozod-render" "$root/lib/vst3/$vst3" "$root/lib/clap/Dirada Lab/Duzozod Radizaz.clap"
check_output "lv2ls over the installed LV2 folder" "urn:diradalab:duzozod-radizaz" env LV2_PATH="$root/lib/lv2" lv2ls
check_output "the desktop entry" "" desktop-file-validate "$root/share/applications/duzozod-radizaz.desktop"
# The PNG header's width and height, as the icon's folder promises.
icon_size=$(od -An -tu1 -j16 -N8 "$root/share/icons/hicolor/256x256/apps/duzozod-radizaz.png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
[ "$icon_size" = 256x256 ] || failed "the icon is $icon_size pixels, not 256x256"

#------------------------------------------------------------------------------
# The release archive's folder, moved after installing: it must work wherever it is unpacked.
cmake --install "$build" --component archive --prefix "$scratch/archive-as-built" --strip > "$scratch/archive.log"
mv "$scratch/archive-as-built" "$scratch/archive"
folder="$scratch/archive"
check_files "archive" "$folder" "$(expected_files "" "" "presets/$presets" doc "Duzozod Radizaz.clap" duzozod-render LICENSE INSTALL.txt)"
check_render_tool "archive" "$folder/duzozod-render" "$folder/$vst3" "$folder/Duzozod Radizaz.clap"

# Started by its name, the tool takes the module of the copy that the shell runs, the first on
# the PATH, also when a later folder on the PATH holds another copy.
check_output "the first render tool on the PATH" "Plug-in: $root/lib/vst3/$vst3" \
    env PATH="$root/bin:$folder:$PATH" duzozod-render --list

[ "$failures" -eq 0 ] || exit 1
echo "Both layouts hold what they should, and their programs work from there"
