#!/usr/bin/env bash
# Configures and builds the project in build/<type> (Release by default). Usage:
#   tools/build.sh [Release|Debug] [extra cmake arguments...]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
type="${1:-Release}"
shift || true
build_dir="$root/build/$(echo "$type" | tr '[:upper:]' '[:lower:]')"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

mkdir -p "$build_dir"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" > "$build_dir/configure.log" 2>&1 \
    || { cat "$build_dir/configure.log"; exit 1; }
cmake --build "$build_dir" --parallel "$(nproc)"
