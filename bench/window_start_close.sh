#!/usr/bin/env bash
# Whole-process times of the reader's window, warm caches:
#  - start: launch to the first page painted (`orvelview --screenshot`, which
#    starts as usual, paints the first page, saves the window's picture and
#    exits), for a typical text;
#  - close: from the request to close (SIGTERM, as a logout sends it) to the
#    end of the process, with a 20 MB document open; the reading record and
#    the settings are written durably on the way out.
# Prints each run and the medians in milliseconds.
#
#   bench/window_start_close.sh [BINARY [TEXT [RUNS]]]
#
# BINARY defaults to build/rel/orvelview, TEXT to a short story of the corpus
# beside the checkout (else samples/sample.txt), RUNS to 10. Runs on the
# display in DISPLAY, else on a private Xvfb when there is one, else
# offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."

binary=${1:-build/rel/orvelview}
text=${2:-}
runs=${3:-10}
if [ -z "$text" ]; then
  text=samples/sample.txt
  [ -f ../shared/corpus/maihime.txt ] && text=../shared/corpus/maihime.txt
fi
if [ ! -x "$binary" ]; then
  echo "window_start_close: no executable at $binary" >&2
  exit 2
fi

scratch=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  if command -v Xvfb >/dev/null; then
    Xvfb :77 -screen 0 1280x900x24 >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=:77
    sleep 1
  else
    export QT_QPA_PLATFORM=offscreen
  fi
fi
export ORVEL_CONFIG_DIR=$scratch/config
mkdir -p "$ORVEL_CONFIG_DIR"

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

"$binary" --screenshot "$scratch/warm.png" "$text" 2>/dev/null
starts=()
for ((i = 0; i < runs; ++i)); do
  t0=$(date +%s%N)
  "$binary" --screenshot "$scratch/page.png" "$text" 2>/dev/null
  t1=$(date +%s%N)
  starts+=($(((t1 - t0) / 1000000)))
done
echo "start to first page ($text): ${starts[*]} ms; median $(median "${starts[@]}") ms"

# A 20 MB document: the corpus over and over, or the sample.
big=$scratch/big.txt
sources=(../shared/corpus/*.txt)
[ -f "${sources[0]}" ] || sources=(samples/sample.txt)
while [ "$(stat -c %s "$big" 2>/dev/null || echo 0)" -lt 20000000 ]; do
  cat "${sources[@]}" >>"$big"
done
closes=()
for ((i = 0; i < runs; ++i)); do
  "$binary" "$big" 2>/dev/null &
  pid=$!
  sleep 3
  t0=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid" || true
  t1=$(date +%s%N)
  closes+=($(((t1 - t0) / 1000000)))
done
echo "close with a 20 MB document open: ${closes[*]} ms; median $(median "${closes[@]}") ms"
