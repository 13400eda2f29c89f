#!/usr/bin/env bash
# Builds Release and runs every benchmark program; prints, last, one line per comparison:
#   ratio <name> <value>     (ours compared with the peer in the same run; higher is better for us)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/cmake/install-deps.sh"
build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVANEL_TESTS=OFF -DTROVANEL_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
ratios=$(mktemp)
for program in $(find "$build/bench" -maxdepth 1 -name '*_bench' -type f -perm -u+x | sort); do
  echo "== $(basename "$program")"
  "$program" --benchmark_color=false "$@" | tee -a "$ratios"
done
echo
grep '^ratio ' "$ratios" || echo "no ratio was measured"
rm -f "$ratios"
