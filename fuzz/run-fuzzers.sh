#!/bin/sh
# Runs every harness in BUILD/fuzz for SECONDS each on a scratch copy of its seeds,
# so the tree stays clean. Stops at the first harness that crashes; the input that
# did it is kept in BUILD/fuzz-crashes.
set -eu
build=${1:?build folder}
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
crashes=$build/fuzz-crashes
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$crashes"

for harness in "$build"/fuzz/fuzz_*; do
  [ -f "$harness" ] && [ -x "$harness" ] || continue
  name=$(basename "$harness")
  mkdir -p "$scratch/$name"
  cp "$here/corpus/$name"/* "$scratch/$name"/
  start=$(date +%s)
  set -- "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
         -print_final_stats=1 -artifact_prefix="$crashes/$name-" "$scratch/$name"
  if ! "$@" >"$scratch/$name.log" 2>&1; then
    tail -n 60 "$scratch/$name.log"
    echo "$name: FAILED (crash input in $crashes)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")
  echo "$name: ${runs:-?} runs in $(( $(date +%s) - start )) s, no crash"
done
