# Sourced by the scripts in tools/: settles which JUCE the build uses, once per run, and names
# the build folder of each configuration. May use: tools/steps.sh, tools/install-deps.sh, git,
# apt-get and dpkg-source.
#
# The framework is looked for in this order, each step announced in one line:
#   1. the tree that DUZOZOD_JUCE_SOURCE names ("debian" asks for the fallback of step 5);
#   2. a tree obtained earlier into build/ by step 3 or 4;
#   3. JUCE's release tag, a shallow clone into build/juce-8.0.6;
#   4. Debian's source package juce 8.0.6+ds-2, fetched through apt with a private source list
#      and private state folders (the system's apt configuration is only read: the archive is
#      the one that serves the machine's own Debian suite), checked by apt against the archive's
#      signed index, unpacked with Debian's patches into build/juce-8.0.6+ds-2;
#   5. Debian's packaged JUCE (juce-modules-source): 8.0.6 on Debian 13; 7.0.5 on Debian 12, which
#      lacks what the message says.
# The settled value is exported, so scripts that call one another settle it at most once.

juce_release=8.0.6
juce_repository=https://github.com/juce-framework/JUCE.git
juce_debian_version=8.0.6+ds-2
juce_debian_suite=trixie
juce_debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
# Debian's patch that points the installed CMake files at the system's module folder (which is
# JUCE 7.0.5's on Debian 12): the framework is installed inside the checkout instead.
juce_debian_skipped_patch=debian_cmake.patch
# A probe of the release tag's repository gives up after this long, so that a machine with no
# route to it moves on quickly; the clone itself may take longer.
juce_probe_seconds=30
juce_clone_seconds=600
juce_fallback_limits="no VST3 SDK 3.7.12 identity (two factory classes, \"VST 3.7.2\"), one heap allocation per process call inside its VST3 wrapper, no FontOptions"

source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

is_juce_tree() { # folder
    [ -f "$1/modules/juce_core/juce_core.h" ]
}

# The archive that serves this machine's own Debian suite, as apt is configured (so a machine
# with a mirror of its own uses that mirror).
debian_archive_address() {
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    [ -n "$codename" ] || return 1
    apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 2> /dev/null \
        | awk -v suite="$codename" '$2 == suite && $3 == "main" { print $1; exit }' | grep .
}

# apt on a private state folder: the system's configuration is only read (its archive, a proxy),
# everything apt writes stays in the folder, and the hooks that the configuration runs after an
# update (they refresh the machine's own caches) are left out. Downloads run as the calling user
# (root's sandbox user could not write there).
private_apt() { # folder apt-get arguments...
    local work="$1"
    shift
    mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
    printf '#clear %s;\n' APT::Update::Pre-Invoke APT::Update::Post-Invoke APT::Update::Post-Invoke-Success \
        DPkg::Pre-Invoke DPkg::Post-Invoke > "$work/apt.conf"
    apt-get -c "$work/apt.conf" -o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o APT::Sandbox::User="$(id -un)" "$@"
}

fetch_release_tag() { # destination log
    local partial="$1.partial"
    rm -rf "$partial"
    timeout "$juce_probe_seconds" git ls-remote --exit-code --tags "$juce_repository" "$juce_release" >> "$2" 2>&1 \
        || { echo "its repository cannot be reached"; return 1; }
    timeout "$juce_clone_seconds" git clone --quiet --depth 1 --branch "$juce_release" "$juce_repository" "$partial" >> "$2" 2>&1 \
        || { rm -rf "$partial"; echo "the clone failed"; return 1; }
    mv "$partial" "$1"
}

fetch_debian_source() { # destination log
    local missing
    for missing in apt-get dpkg-source patch; do
        command -v "$missing" > /dev/null || { echo "$missing is missing"; return 1; }
    done
    [ -f "$juce_debian_keyring" ] || { echo "Debian's archive keyring ($juce_debian_keyring) is missing"; return 1; }
    local archive
    archive="$(debian_archive_address)" || { echo "apt names no archive for this machine's Debian suite"; return 1; }

    local work="$1.download" partial="$1.partial"
    rm -rf "$work" "$partial"
    mkdir -p "$work/files"
    echo "deb-src [signed-by=$juce_debian_keyring] $archive $juce_debian_suite main" > "$work/sources.list"
    if ! { private_apt "$work" update \
           && (cd "$work/files" && private_apt "$work" source --download-only "juce=$juce_debian_version") \
           && dpkg-source --skip-patches -x "$work/files/juce_$juce_debian_version.dsc" "$partial" \
           && apply_debian_patches "$partial"; } >> "$2" 2>&1; then
        rm -rf "$work" "$partial"
        echo "apt could not fetch or unpack it from $archive"
        return 1
    fi
    rm -rf "$work"
    mv "$partial" "$1"
}

apply_debian_patches() { # tree
    local patch_name
    grep -v -e '^#' -e '^$' "$1/debian/patches/series" | while read -r patch_name; do
        [ "$patch_name" = "$juce_debian_skipped_patch" ] && continue
        patch --directory="$1" --strip=1 --forward --batch --quiet < "$1/debian/patches/$patch_name" || return 1
    done
}

use_fallback() { # reason
    "$(dirname "${BASH_SOURCE[0]}")/install-deps.sh" fallback
    local version limits=""
    version="$(dpkg-query -W -f='${Version}' juce-modules-source)"
    case "$version" in 7.*) limits="; it has $juce_fallback_limits" ;; esac
    say "Framework: Debian's packaged JUCE $version (juce-modules-source), $1$limits"
    DUZOZOD_JUCE_SOURCE=debian
}

settle_juce_source() { # root
    [ -n "${DUZOZOD_JUCE_SETTLED:-}" ] && return 0
    local tag_tree="$1/build/juce-$juce_release" debian_tree="$1/build/juce-$juce_debian_version"
    local log="$1/build/logs/framework.log" why
    mkdir -p "$1/build/logs"
    if [ "${DUZOZOD_JUCE_SOURCE:-}" = debian ]; then
        use_fallback "as DUZOZOD_JUCE_SOURCE=debian asks"
    elif [ -n "${DUZOZOD_JUCE_SOURCE:-}" ]; then
        is_juce_tree "$DUZOZOD_JUCE_SOURCE" || fail "DUZOZOD_JUCE_SOURCE=$DUZOZOD_JUCE_SOURCE is not a JUCE source tree" || return 1
        DUZOZOD_JUCE_SOURCE="$(cd "$DUZOZOD_JUCE_SOURCE" && pwd)"
        say "Framework: the tree that DUZOZOD_JUCE_SOURCE names, $DUZOZOD_JUCE_SOURCE"
    elif is_juce_tree "$tag_tree"; then
        say "Framework: JUCE $juce_release from its release tag, fetched earlier into build/"
        DUZOZOD_JUCE_SOURCE="$tag_tree"
    elif is_juce_tree "$debian_tree"; then
        say "Framework: JUCE $juce_release from Debian's source package $juce_debian_version, fetched earlier into build/"
        DUZOZOD_JUCE_SOURCE="$debian_tree"
    else
        say "Framework: trying JUCE $juce_release's release tag (log: ${log#"$1"/})"
        if why="$(fetch_release_tag "$tag_tree" "$log")"; then
            say "Framework: JUCE $juce_release from its release tag, into build/ (once)"
            DUZOZOD_JUCE_SOURCE="$tag_tree"
        else
            say "Framework: no release tag ($why); trying Debian's source package $juce_debian_version"
            if why="$(fetch_debian_source "$debian_tree" "$log")"; then
                say "Framework: JUCE $juce_release from Debian's source package $juce_debian_version, into build/ (once)"
                DUZOZOD_JUCE_SOURCE="$debian_tree"
            else
                use_fallback "since Debian's source package could not be used ($why)"
            fi
        fi
    fi
    DUZOZOD_JUCE_SETTLED=1
    export DUZOZOD_JUCE_SOURCE DUZOZOD_JUCE_SETTLED
}

build_dir_of() { # root configuration
    local suffix=""
    [ "$DUZOZOD_JUCE_SOURCE" = debian ] && suffix=-debian-juce
    echo "$1/build/$2$suffix"
}
