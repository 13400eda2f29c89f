#!/usr/bin/env bash
# Installs what is missing, builds the deliverables (Release, without the tests: those are ./test.sh's),
# installs them into $TROVANEL_ROOT/opt/trovanel and starts the main job: the print service TrovanelSvc
# in the foreground (console run), until ESC or Ctrl-C. Machine state (registry store, spool, pid files,
# the service's work and log folders) lives under $TROVANEL_ROOT, by default build/root. The first run
# in a root installs the service there as the setup does (cmake/first-run.sh); later runs keep its
# settings.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
umask 022
./cmake/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVANEL_TESTS=OFF
cmake --build "$build" -j"$(nproc)"
export TROVANEL_ROOT=${TROVANEL_ROOT:-$here/build/root}
mkdir -p "$TROVANEL_ROOT"
TROVANEL_ROOT=$(cd "$TROVANEL_ROOT" && pwd)
prefix=$TROVANEL_ROOT/opt/trovanel
cmake --install "$build" --prefix "$prefix" > /dev/null
echo
echo "Deliverables installed in $prefix (programs in bin/, the RDP plug-in in lib/*/freerdp2/)."
echo "Starting the print service in the foreground:"
echo "  registry store: $TROVANEL_ROOT/var/lib/trovanel/registry"
echo "  work folder: $TROVANEL_ROOT/var/lib/trovanel/TrovanelSvcWorkDir"
echo "  log folder: $TROVANEL_ROOT/var/log/trovanel/TrovanelSvcLogDir"
echo "  framed protocol on TCP 4558 and discovery on UDP 4558 unless the settings say otherwise."
echo "  Stop it with ESC or Ctrl-C."
exec "$here/cmake/first-run.sh" "$prefix"
