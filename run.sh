#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and starts the main job: the print service
# TrovanelSvc in the foreground (console run) on its embedded defaults, until ESC or Ctrl-C.
# Machine state (registry store, spool, pid files) lives under $TROVANEL_ROOT, by default build/root.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
./cmake/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
echo
echo "Deliverables built in $build:"
for d in TrovanelSvc TrovanelAdm TrovanelTray TrovanelTrayForPlugIn libtrovnl-client.so; do
  f=$(find "$build" -name "$d" -type f 2>/dev/null | head -n 1)
  if [ -n "$f" ]; then echo "  $d: $f"; fi
done
export TROVANEL_ROOT=${TROVANEL_ROOT:-$here/build/root}
mkdir -p "$TROVANEL_ROOT"
echo
echo "Starting the print service in the foreground:"
echo "  registry store: $TROVANEL_ROOT/var/lib/trovanel/registry"
echo "  work folder:    ${XDG_CONFIG_HOME:-$HOME/.config}/TrovanelSvcWorkDir (log folder: printed below)"
echo "  framed protocol on TCP 4558 and discovery on UDP 4558 unless the settings say otherwise;"
echo "  spooler jobs go to the printers' ports (CUPS queues through the CUPS server of this machine)."
echo "  Stop it with ESC or Ctrl-C."
exec "$build/service/program/TrovanelSvc" -c
