#!/usr/bin/env bash
# Whole-process time of `orvel-inspect stats FILE` (full notation) against
# `iconv -c -f CP932 -t UTF-16LE FILE` in paired runs (NOTATION=written for the
# as-written mode), and the peak memory of
# the stats run. FILE defaults to the corpus texts concatenated to 20 MB in a
# temporary file.
# Usage: bench/stats_vs_iconv.sh [ORVEL_INSPECT [FILE [RUNS]]]
set -euo pipefail
cd "$(dirname "$0")/.."
inspect=${1:-build/rel/orvel-inspect}
file=${2:-}
runs=${3:-11}
notation=${NOTATION:-full} # or written
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ -z "$file" ]; then
  corpus=../shared/corpus
  [ -d "$corpus" ] || { echo "corpus folder not present"; exit 0; }
  file=$scratch/corpus-20mb.txt
  : >"$scratch/once"
  for t in $(ls "$corpus"/*.txt | sort); do cat "$t" >>"$scratch/once"; done
  while [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -lt $((20 << 20)) ]; do
    cat "$scratch/once" >>"$file"
  done
  truncate -s $((20 << 20)) "$file"
fi
# Wall seconds of one run of the command, its output dropped.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 ))" # microseconds
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
: >"$scratch/stats"
: >"$scratch/iconv"
for _ in $(seq "$runs"); do
  seconds "$inspect" stats "$file" --notation "$notation" >>"$scratch/stats"
  seconds iconv -c -f CP932 -t UTF-16LE "$file" >>"$scratch/iconv"
done
stats=$(median <"$scratch/stats")
iconv=$(median <"$scratch/iconv")
rss=0
if [ -x /usr/bin/time ]; then
  rss=$(/usr/bin/time -f %M "$inspect" stats "$file" --notation "$notation" 2>&1 >/dev/null | tail -n 1)
fi
bytes=$(stat -c %s "$file")
awk -v s="$stats" -v i="$iconv" -v r="$rss" -v b="$bytes" -v n="$runs" 'BEGIN {
  printf "file: %.1f MB, %d paired runs\n", b / 1048576, n
  printf "stats median: %.1f ms\niconv median: %.1f ms\nratio stats/iconv: %.2f\n", s / 1000, i / 1000, s / i
  printf "stats peak RSS: %.1f MB (%.2f bytes per file byte)\n", r / 1024, r * 1024 / b
}'
