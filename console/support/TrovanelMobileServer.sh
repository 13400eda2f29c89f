#!/bin/sh
# Starts the installed print service, which serves the mobile API when the mobile module is on.
exec "$(dirname "$0")/TrovanelSvc" -start
