#!/bin/sh
# The archive module's removal leaves its database and the ODBC driver in place: the database is the
# archive's content, and the driver belongs to the system's packages. TrovanelAdm removes the data
# source "TrovanelArchive" after this script.
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
