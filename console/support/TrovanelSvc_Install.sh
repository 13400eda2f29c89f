#!/bin/sh
# Registers the print service of the installation folder and starts it. A service that runs already
# is restarted on the program just registered; a run in the foreground (TrovanelSvc -c, or a run of the
# previous release) of the root's owner, which the service control cannot stop, is left running and
# the service starts once that run ends. Either way the script says which; a start that fails, or a
# foreground run of another account, fails the installation.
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
restarted=
if stop_output=$("$install_dir/TrovanelSvc" -stop 2>&1); then
  restarted=1
fi
# The stop's refusal names a foreground run by its pid, read from the root's run lock.
pid=$(printf '%s\n' "$stop_output" | sed -n 's/.* runs in the foreground (pid \([0-9]*\)).*/\1/p' | head -n 1)
if [ -n "$pid" ]; then
  owner=$(stat -c %u "${TROVANEL_ROOT:-/}")
  holder=$(stat -c %u "/proc/$pid" 2>/dev/null || echo gone)
  [ "$holder" = "$owner" ] ||
    trovanel_fail "the foreground run (pid $pid) is not the root owner's (uid $owner): refused"
  # One waiter per run, in a session of its own and on no stream of the setup's (dpkg and the setup
  # wait for those): it starts the service once the run's process has ended.
  waiting=${TROVANEL_ROOT%/}/run/trovanel/TrovanelSvc.waiting
  if [ "$(cat "$waiting" 2>/dev/null)" != "$pid" ]; then
    echo "$pid" >"$waiting"
    (cd / && setsid -f sh -c 'tail --pid="$1" -f /dev/null; rm -f "$2"; exec "$3" -start' TrovanelSvc-waiter \
      "$pid" "$waiting" "$install_dir/TrovanelSvc" </dev/null >/dev/null 2>&1)
  fi
  echo "TrovanelSvc already runs in the foreground (pid $pid), which the service control cannot stop: left running;" \
    "the service starts once that run ends"
  exit 0
fi
trovanel_service -start
[ -n "$restarted" ] && echo "TrovanelSvc restarted" || echo "TrovanelSvc started"
