#!/usr/bin/env bash
# Whole-process time of `orvel-inspect stats FILE`: start-up, loading and
# exit, as a script that calls the tool sees it. Prints the median of RUNS
# runs in milliseconds, after one unmeasured run that warms the file cache.
#
#   bench/inspect_startup.sh [BINARY [FILE [RUNS]]]
#
# BINARY defaults to build/rel/orvel-inspect, FILE to samples/sample.txt,
# RUNS to 20.
set -euo pipefail
cd "$(dirname "$0")/.."

binary=${1:-build/rel/orvel-inspect}
file=${2:-samples/sample.txt}
runs=${3:-20}

if [ ! -x "$binary" ]; then
  echo "inspect_startup: no executable at $binary" >&2
  exit 2
fi
"$binary" stats "$file" >/dev/null

times=()
for ((i = 0; i < runs; ++i)); do
  start=$(date +%s%N)
  "$binary" stats "$file" >/dev/null
  end=$(date +%s%N)
  times+=($(((end - start) / 1000)))
done

# The median in microseconds, printed as milliseconds.
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '
  { v[NR] = $1 }
  END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m }')
awk -v us="$median" -v n="$runs" -v b="$binary" \
  'BEGIN { printf "%s stats: median %.2f ms of %d runs\n", b, us / 1000, n }'
