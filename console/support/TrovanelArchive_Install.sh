#!/bin/sh
# The archive's embedded database is SQLite through its ODBC driver (package libsqliteodbc), which the
# data source "TrovanelArchive" that TrovanelAdm registers after this script names by its path: the
# driver must be there.
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
for driver in /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so; do
  if [ -f "$driver" ]; then
    echo "SQLite ODBC driver: $driver"
    exit 0
  fi
done
trovanel_fail "the SQLite ODBC driver is missing (install the package libsqliteodbc)"
