#!/bin/sh
# The port monitor's log and work folders in the installation folder (the monitor itself is one of
# the spooler's own).
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
for folder in TrovanelMonLogDir TrovanelMonWorkDir; do
  mkdir -p "$install_dir/$folder"
  chmod 0755 "$install_dir/$folder"
done
