#!/usr/bin/env bash
# Configures and builds one checking configuration with clang in build/<name>. Usage:
#   tools/checking-build.sh <name> <sanitizers> [extra cmake arguments...]
# for example `tools/checking-build.sh asan address,undefined -DDUZOZOD_FUZZ=ON`.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name="$1"
sanitizers="$2"
shift 2
build_dir="$root/build/$name"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

mkdir -p "$build_dir"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DDUZOZOD_BUILD_TESTS=ON -DDUZOZOD_SANITIZERS="$sanitizers" "$@" > "$build_dir/configure.log" 2>&1 \
    || { cat "$build_dir/configure.log"; exit 1; }
cmake --build "$build_dir" --parallel "$(nproc)"
