#!/bin/sh
# Removes the logon command the Thin installation copied.
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
rm -f "$install_dir/TrovanelServer.sh"
