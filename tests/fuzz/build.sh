#!/usr/bin/env bash
# Builds the libFuzzer programs with clang in build/fuzz (a build folder of their own; nothing is
# written beside the sources): only the programs and the libraries they link, not the rest of the tree.
# Usage: tests/fuzz/build.sh   (CMAKE_BUILD_PARALLEL_LEVEL sets the jobs, default: one per processor)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$here/build/fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVANEL_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzzers -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
