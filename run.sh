#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and starts the main job.
# Until the print service exists, the main job lists the deliverables that are built.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
./cmake/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
echo
echo "Deliverables built in $build:"
found=0
for d in TrovanelSvc TrovanelAdm TrovanelTray TrovanelTrayForPlugIn libtrovnl-client.so; do
  f=$(find "$build" -name "$d" -type f 2>/dev/null | head -n 1)
  if [ -n "$f" ]; then echo "  $d: $f"; found=1; fi
done
[ $found -eq 1 ] || echo "  none yet: the libraries are built; see README.md for what exists."
echo "Libraries:"
find "$build" -name 'lib*.a' -printf '  %P\n' | sort
