#!/bin/sh
# Stops the print service of the installation folder and removes its registration (unit or pid files).
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
trovanel_service -uninstall "does not exist."
