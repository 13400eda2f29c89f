#!/bin/sh
# Registers the print service of the installation folder and starts it.
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
service="$install_dir/TrovanelSvc"
[ -x "$service" ] || trovanel_fail "'$service' not found"
output=$("$service" -install)
echo "$output"
case "$output" in
  *" installed."* | *"correctly modified."*) ;;
  *) trovanel_fail "the print service was not registered" ;;
esac
output=$("$service" -start)
echo "$output"
case "$output" in
  *" started."*) ;;
  *) trovanel_fail "the print service did not start" ;;
esac
