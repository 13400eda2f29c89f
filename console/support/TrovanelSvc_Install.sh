#!/bin/sh
# Registers the print service of the installation folder and starts it.
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
trovanel_service -install " installed." "correctly modified."
trovanel_service -start " started."
