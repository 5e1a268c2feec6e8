# Sourced by the scripts in tools/: settles which JUCE the build uses, once per run, and names
# the build folder of each configuration.
#
# DUZOZOD_JUCE_SOURCE names a JUCE 8.0.6 source tree. When it is not set, JUCE 8.0.6 is fetched
# once (a shallow clone of the release tag) into build/juce-8.0.6 and kept for later builds. When
# that fails too (no network), the build falls back to Debian's JUCE 7.0.5; the value "debian"
# asks for that fallback directly. The settled value is exported, so scripts that call one
# another fetch at most once.

juce_release=8.0.6
juce_repository=https://github.com/juce-framework/JUCE.git
juce_fallback_limits="no VST3 SDK 3.7.12 identity (two factory classes, \"VST 3.7.2\"), one heap allocation per process call inside its VST3 wrapper, no FontOptions"

settle_juce_source() { # root
    local fetched="$1/build/juce-$juce_release"
    if [ -n "${DUZOZOD_JUCE_SOURCE:-}" ]; then
        if [ "$DUZOZOD_JUCE_SOURCE" != debian ]; then
            [ -f "$DUZOZOD_JUCE_SOURCE/modules/juce_core/juce_core.h" ] || {
                echo "DUZOZOD_JUCE_SOURCE=$DUZOZOD_JUCE_SOURCE is not a JUCE source tree" >&2
                return 1
            }
            DUZOZOD_JUCE_SOURCE="$(cd "$DUZOZOD_JUCE_SOURCE" && pwd)"
        fi
    elif [ -f "$fetched/modules/juce_core/juce_core.h" ]; then
        DUZOZOD_JUCE_SOURCE="$fetched"
    else
        echo "Fetching JUCE $juce_release into $fetched (once)"
        rm -rf "$fetched.partial"
        mkdir -p "$1/build"
        if timeout 600 git clone --quiet --depth 1 --branch "$juce_release" "$juce_repository" "$fetched.partial" 2> /dev/null; then
            mv "$fetched.partial" "$fetched"
            DUZOZOD_JUCE_SOURCE="$fetched"
        else
            rm -rf "$fetched.partial"
            echo "JUCE $juce_release could not be fetched: falling back to Debian's JUCE 7.0.5, which has $juce_fallback_limits" >&2
            DUZOZOD_JUCE_SOURCE=debian
        fi
    fi
    export DUZOZOD_JUCE_SOURCE
}

build_dir_of() { # root configuration
    local suffix=""
    [ "$DUZOZOD_JUCE_SOURCE" = debian ] && suffix=-juce7
    echo "$1/build/$2$suffix"
}
