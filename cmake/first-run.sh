#!/usr/bin/env bash
# ./run.sh's service run from an installed prefix (cmake --install): on the first run in $TROVANEL_ROOT
# it installs the print service as the setup does (print-server, archive on SQLite, mobile; the mobile
# server and the raw port on loopback; one printer on a file port under var/spool/trovanel/out), then
# it runs the service in the foreground, with the same folders as the service (logs in
# var/log/trovanel, work folder in var/lib/trovanel). Later runs keep the root's settings.
# Ports: TROVANEL_RAW_PORT (9100), TROVANEL_MOBILE_PORT (2880).
set -euo pipefail
prefix=$(cd "$1" && pwd)
: "${TROVANEL_ROOT:?TROVANEL_ROOT names the root of the machine state}"
export TROVANEL_ROOT
bin=$prefix/bin
support=$prefix/share/trovanel/support
raw_port=${TROVANEL_RAW_PORT:-9100}
mobile_port=${TROVANEL_MOBILE_PORT:-2880}
out=$TROVANEL_ROOT/var/spool/trovanel/out
done_file=$TROVANEL_ROOT/var/lib/trovanel/first-run.done
umask 022

if [ ! -e "$done_file" ]; then
  echo "First run in $TROVANEL_ROOT: installing the print service..."
  "$prefix/lib/trovanel/TrovanelFirstRun" "$support" "Trovanel File" "$out/trovanel-file.prn" "$raw_port"
  "$bin/TrovanelAdm" -install "$bin" "$support" -registerTrovanelS 1 -registerTrovanelArchive 1 \
    -registerTrovanelMobile 1 -mobileAPIListenAddress 127.0.0.1 -mobileAPIListenPort "$mobile_port"
  # The setup started the installed service; this run serves in the foreground instead.
  "$bin/TrovanelSvc" -stop >/dev/null
  mkdir -p "$(dirname "$done_file")"
  : > "$done_file"
fi

# The commands to try it, printed once the service serves (under its start lines). The mobile port is
# the one probed: the service opens it after the raw port, and a connection to the raw port, even an
# empty one, is a job that the file printer would write over the user's first.
(
  for _ in $(seq 600); do
    if (: < "/dev/tcp/127.0.0.1/$mobile_port") 2>/dev/null; then break; fi
    sleep 0.1
  done
  cat <<TRY

Try it from another terminal (jobs land in $out/trovanel-file.prn):
  a raw job:   printf 'Hello from the raw port\f' > /dev/tcp/127.0.0.1/$raw_port
  a PDF:       curl -s -H 'Content-Type: application/json' --data-binary \\
                 '{"username":"<local account>","password":"<its password>","listPrinters":true}' \\
                 http://127.0.0.1:$mobile_port/tvmobile/login
               (gives "sessionId" and the "printerId" of 'Trovanel File' in "printerList"), then
               curl -s -F sessionId=<sessionId> -F printerId=<printerId> -F file=@<file.pdf> \\
                 http://127.0.0.1:$mobile_port/tvmobile/fileprint
  the console: TROVANEL_ROOT=$TROVANEL_ROOT $bin/TrovanelAdm
Stop the service with ESC or Ctrl-C.
TRY
) &
exec "$bin/TrovanelSvc" -c
