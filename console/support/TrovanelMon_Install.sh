#!/bin/sh
# The port monitor's log and work folders, the machine's below TROVANEL_ROOT (the monitor itself is one
# of the spooler's own): nothing is written beside the programs.
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
root=${TROVANEL_ROOT:-/}
for folder in var/log/trovanel/TrovanelMonLogDir var/lib/trovanel/TrovanelMonWorkDir; do
  mkdir -p "$root/$folder"
  chmod 0755 "$root/$folder"
done
