#!/bin/sh
# Nothing of the monitor's lies outside what TrovanelAdm removes after this script (the monitor's
# ports with their printers, its log and work folders).
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
