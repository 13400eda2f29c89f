#!/usr/bin/env bash
# ./run.sh's service run from an installed prefix (cmake --install): on the first run in $TROVANEL_ROOT
# it installs the print service as the setup does (print-server, archive on SQLite, mobile; the mobile
# server and the raw port on loopback; one printer on a file port under var/spool/trovanel/out), then
# it runs the service in the foreground, with the same folders as the service (logs in
# var/log/trovanel, work folder in var/lib/trovanel). Later runs keep the root's settings.
# Ports of the first run: TROVANEL_RAW_PORT (9100), TROVANEL_MOBILE_PORT (2880); later runs ignore them.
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

# The commands to try it, from the service itself: printed when it says "Every listener serves." (each
# listener its settings ask for is open), with the addresses of its start lines before that ("'<listener>'
# now listening on tcp:<host>:<port>."). A run that is refused, or that serves without a listener, prints
# none. The service's standard error joins its output in one pipe, so its lines keep their order and the
# last ones, which say why a run ended by itself, come last; the filter passes every line on and ignores
# Ctrl-C, which reaches it too. The script waits for both and ends with the service's exit status.
address() {
  local at=${1#*now listening on tcp:}
  at=${at%.}
  local host=${at%:*} port=${at##*:}
  case "$host" in
    0.0.0.0) host=127.0.0.1 ;;
    ::) host=::1 ;;
  esac
  echo "$host $port"
}

# The whole block in one write, so that no other line lands inside it.
print_try() {
  local raw=$1 mobile=$2 text
  text=$'\n'"Try it from another terminal (jobs land in $out/trovanel-file.prn):"$'\n'
  if [ -n "$raw" ]; then
    set -- $raw
    text+="  a raw job:   printf 'Hello from the raw port\\f' > /dev/tcp/$1/$2"$'\n'
  fi
  if [ -n "$mobile" ]; then
    set -- $mobile
    local url="http://$1:$2"
    case "$1" in *:*) url="http://[$1]:$2" ;; esac
    text+="  a PDF:       curl -s -H 'Content-Type: application/json' --data-binary \\
                 '{\"username\":\"<local account>\",\"password\":\"<its password>\",\"listPrinters\":true}' \\
                 $url/tvmobile/login
               (gives \"sessionId\" and the \"printerId\" of 'Trovanel File' in \"printerList\"), then
               curl -s -F sessionId=<sessionId> -F printerId=<printerId> -F file=@<file.pdf> \\
                 $url/tvmobile/fileprint
"
  fi
  text+="  the console: TROVANEL_ROOT=$TROVANEL_ROOT $bin/TrovanelAdm"$'\n'
  text+="Stop the service with ESC or Ctrl-C."$'\n'
  printf '%s' "$text"
}

try_commands() {
  trap '' INT
  local line raw= mobile=
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line"
    case "$line" in
      "'"*"HTTPD"*"' now listening on tcp:"*) mobile=$(address "$line") ;;
      "'"*"LPD"*"' now listening on tcp:"*) raw=$(address "$line") ;;
      "Every listener serves.") print_try "$raw" "$mobile" ;;
    esac
  done
}

# The service runs in the background, so that the script's trap runs while it serves (bash runs a trap
# only once the foreground command has ended): a TERM, INT or HUP to the script alone (a supervisor's
# kill) stops the service with TERM, its stop (a background command starts with INT ignored), and the
# script waits on until it has ended. Its terminal stays its input, for ESC.
service= stopping=
stop() {
  stopping=1
  if [ -n "$service" ]; then kill -TERM "$service" 2>/dev/null || :; fi
}
trap stop TERM INT HUP
exec {filter}> >(try_commands)
filter_pid=$!
"$bin/TrovanelSvc" -c <&0 >&"$filter" 2>&1 &
service=$!
exec {filter}>&-
if [ -n "$stopping" ]; then stop; fi
while :; do
  stopping= status=0
  wait "$service" || status=$?
  # A wait that a trapped signal ended is waited again: bash keeps an ended child's status for that.
  [ -n "$stopping" ] || break
done
wait "$filter_pid" || :
exit "$status"
