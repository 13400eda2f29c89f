#!/bin/sh
# Registers the print service of the installation folder and starts it. A service that runs already
# is restarted on the program just registered; a run in the foreground (TrovanelSvc -c), which the
# service control cannot stop, is left running. Either way the script says which.
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
trovanel_service -install
# Where the machine's policy forbids starting services (/usr/sbin/policy-rc.d exits 101, as in a root
# being built), the service is registered and neither stopped nor started.
policy=${TROVANEL_ROOT%/}/usr/sbin/policy-rc.d
if [ -x "$policy" ]; then
  allowed=0
  "$policy" TrovanelSvc start >/dev/null 2>&1 || allowed=$?
  if [ "$allowed" -eq 101 ]; then
    echo "TrovanelSvc registered, not started: $policy forbids starting services here"
    exit 0
  fi
fi
restarted=
if "$install_dir/TrovanelSvc" -stop >/dev/null 2>&1; then
  restarted=1
fi
# 1056: an instance of the service is already running (the foreground run that serves this root).
trovanel_service -start "(1056/"
case "$trovanel_output" in
  *"(1056/"*) echo "TrovanelSvc already runs (a run the service control cannot stop): left running" ;;
  *) [ -n "$restarted" ] && echo "TrovanelSvc restarted" || echo "TrovanelSvc started" ;;
esac
