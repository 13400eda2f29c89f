#!/bin/sh
# Registers the print service of the installation folder and starts it. A service that runs already
# is restarted on the program just registered (outside systemd in place: it re-executes with its
# listeners, so no other account can take a port meanwhile; under systemd its socket units hold them
# over a stop and a start); a run in the foreground (TrovanelSvc -c, or a run of the
# previous release) of the root's owner, which the service control cannot stop, is left running and
# the service starts once that run ends. Either way the script says which; a start that fails, or a
# foreground run of another account, fails the installation. A service that started without a listener
# (another program holds its port) is said, naming it, and does not fail the installation: the service
# serves with the others and tries it again.
set -e
. "$(dirname "$0")/TrovanelSetup.sh"
trovanel_service -install
# Where the machine's policy forbids starting services (/usr/sbin/policy-rc.d exits 101, as in a root
# being built), the service is registered and neither stopped nor started. Only a policy of the
# caller's own that no other account may change is run.
policy=${TROVANEL_ROOT%/}/usr/sbin/policy-rc.d
if [ -x "$policy" ] && [ ! -L "$policy" ] && [ "$(stat -c %u "$policy")" = "$(id -u)" ] &&
  [ $((0$(stat -c %a "$policy") & 022)) -eq 0 ]; then
  allowed=0
  "$policy" TrovanelSvc start >/dev/null 2>&1 || allowed=$?
  if [ "$allowed" -eq 101 ]; then
    echo "TrovanelSvc registered, not started: $policy forbids starting services here"
    exit 0
  fi
fi
restart_status=0
restart_output=$("$install_dir/TrovanelSvc" -restart 2>&1) || restart_status=$?
# Exit 4: it serves without a listener that did not open (named in its output).
if [ "$restart_status" -eq 0 ] || [ "$restart_status" -eq 4 ]; then
  echo "$restart_output"
  [ "$restart_status" -eq 0 ] ||
    echo "TrovanelSvc serves without a listener that did not open (named above) and tries it again"
  echo "TrovanelSvc restarted"
  exit 0
fi
# The restart's refusal names a foreground run by its pid, read from the root's run lock.
pid=$(printf '%s\n' "$restart_output" | sed -n 's/.* runs in the foreground (pid \([0-9]*\)).*/\1/p' | head -n 1)
if [ -n "$pid" ]; then
  owner=$(stat -c %u "${TROVANEL_ROOT:-/}")
  holder=$(stat -c %u "/proc/$pid" 2>/dev/null || echo gone)
  [ "$holder" = "$owner" ] ||
    trovanel_fail "the foreground run (pid $pid) is not the root owner's (uid $owner): refused"
  # One waiter per run, in a session of its own and on no stream of the setup's (dpkg and the setup
  # wait for those): it starts the service once the run itself has ended. -waitrun watches the run,
  # not its number (which another process may hold by the time the run ends).
  waiting=${TROVANEL_ROOT%/}/run/trovanel/TrovanelSvc.waiting
  if [ "$(cat "$waiting" 2>/dev/null)" != "$pid" ]; then
    echo "$pid" >"$waiting"
    (cd / && setsid -f sh -c '"$3" -waitrun "$1"; rm -f "$2"; exec "$3" -start' TrovanelSvc-waiter \
      "$pid" "$waiting" "$install_dir/TrovanelSvc" </dev/null >/dev/null 2>&1)
  fi
  echo "TrovanelSvc already runs in the foreground (pid $pid), which the service control cannot stop: left running;" \
    "the service starts once that run ends"
  exit 0
fi
trovanel_service -start "the service serves without it and tries it again"
case "$trovanel_output" in *"the service serves without it and tries it again"*)
  echo "TrovanelSvc serves without a listener that did not open (named above) and tries it again" ;;
esac
echo "TrovanelSvc started"
