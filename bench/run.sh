#!/usr/bin/env bash
# Builds Release and runs every benchmark program; prints, last, one line per comparison:
#   ratio <name> <median> spread=<min>-<max>   (ours compared with the peer in alternating rounds of the
#   same run; higher is better for us), or "ratio <name> 0.000 failed" when it could not be measured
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
# The print road over real RDP (root only: a test user, xrdp, the client's add-in folder): 16 MiB by
# PrintFile into a queue of a private cupsd, over the same bytes to the bare add-in.
if [ "$(id -u)" = 0 ]; then
  echo "== rdp print road"
  /usr/bin/python3 "$here/client/frontends/tsTrovanel/tests/road/print_road.py" \
    --plugin "$build/client/frontends/tsTrovanel/libtrovnl-client.so" \
    --host "$build/client/frontends/tsTrovanel/RoadHost" \
    --bench "$build/bench/libtrovnlbare-client.so" | tee -a "$ratios" || true
  # A road that broke off before its own failing line still shows as failed.
  grep -q '^ratio rdp_printfile_vs_raw_channel ' "$ratios" ||
    echo "ratio rdp_printfile_vs_raw_channel 0.000 failed" | tee -a "$ratios"
fi
echo
grep '^ratio ' "$ratios" || echo "no ratio was measured"
rm -f "$ratios"
