#!/usr/bin/env bash
# The game in a real window on a virtual X server, drawn by Mesa's software renderer with two threads and
# pinned to two cores, played by the autopilot; prints the distribution of its frame times.
#
#   bench/pacing/run.sh [--seconds 90] [--seed 3] [--size 480x800] [--cores 0,1] [--display :64]
#                       [--keep FILE.csv] [--quindle build/release/quindle]
#
# Needs Xvfb; an X server already on the display is used as it is.
set -euo pipefail

seconds=90 seed=3 size=480x800 cores=0,1 display=:64 keep="" quindle=build/release/quindle
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --seed) seed="$2"; shift 2 ;;
        --size) size="$2"; shift 2 ;;
        --cores) cores="$2"; shift 2 ;;
        --display) display="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        --quindle) quindle="$2"; shift 2 ;;
        *) echo "usage: $0 [--seconds S] [--seed N] [--size WxH] [--cores LIST] [--display :N] [--keep FILE.csv] [--quindle PATH]" >&2; exit 2 ;;
    esac
done
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if ! DISPLAY="$display" xdpyinfo >/dev/null 2>&1; then
    Xvfb "$display" -screen 0 720x1280x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
csv="${keep:-$work/frames.csv}"
# Offline and without the desktop's location service: nothing waits on the network.
DISPLAY="$display" LP_NUM_THREADS=2 taskset -c "$cores" "$quindle" --autopilot --seconds "$seconds" \
    --seed "$seed" --size "$size" --location off --frame-times "$csv" >"$work/game.log" 2>&1 ||
    { tail -5 "$work/game.log" >&2; exit 1; }
python3 "$here/frame_pacing.py" "$csv"
