#!/usr/bin/env bash
# Builds every libFuzzer program with clang (tests/fuzz/build.sh) and runs each for a short bounded time from its seeds.
# Usage: tests/fuzz/run.sh [seconds per target, default 20] [name filter]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
seconds=${1:-20}
filter=${2:-}
build="$here/build/fuzz"
"$here/tests/fuzz/build.sh"
# A crash, leak or time-out input is kept here for the rerun.
artifacts="$build/artifacts"
mkdir -p "$artifacts"
status=0
while IFS='|' read -r name seeds; do
  [ -n "$name" ] || continue
  [ -z "$filter" ] || [[ "$name" == *"$filter"* ]] || continue
  corpus=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "== $name for ${seconds}s"
  if ! (cd "$build" && "./$(find . -name "$name" -type f -printf '%P' -quit)" -max_total_time="$seconds" \
        -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$artifacts/" "$corpus" >"$corpus.log" 2>&1); then
    tail -n 40 "$corpus.log"
    status=1
  else
    grep -E '^(#[0-9]+.*DONE|Done)' "$corpus.log" | tail -n 1 || true
  fi
  rm -rf "$corpus" "$corpus.log"
done < "$build/fuzzers.txt"
exit $status
