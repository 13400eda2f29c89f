#!/bin/sh
# The logon command that every user session runs (TrovanelAdm registers it and its autostart entry).
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
# A new file (a link or file left in the way is removed first, never written through), renamed over
# the old one.
new="$install_dir/TrovanelServer.sh.new"
rm -f "$new"
install -m 0755 "$support_dir/TrovanelServer.sh" "$new"
mv -f "$new" "$install_dir/TrovanelServer.sh"
