#!/bin/sh
# Stops the print service of the installation folder and removes its registration (unit or pid files).
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
service="$install_dir/TrovanelSvc"
[ -x "$service" ] || trovanel_fail "'$service' not found"
output=$("$service" -uninstall)
echo "$output"
case "$output" in
  *" removed."* | *"does not exist."*) ;;
  *) trovanel_fail "the print service was not removed" ;;
esac
