#!/bin/sh
# The logon command that every user session runs (TrovanelAdm registers it and its autostart entry).
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
cp "$support_dir/TrovanelServer.sh" "$install_dir/TrovanelServer.sh.new"
chmod 0755 "$install_dir/TrovanelServer.sh.new"
mv -f "$install_dir/TrovanelServer.sh.new" "$install_dir/TrovanelServer.sh"
