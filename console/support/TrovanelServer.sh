#!/bin/sh
# The logon command of the user sessions: starts the product's per-session user program when the
# installation holds it (that program is not part of this system); without it there is nothing to do.
program="$(dirname "$0")/TrovanelUSR"
[ -x "$program" ] || exit 0
exec "$program"
