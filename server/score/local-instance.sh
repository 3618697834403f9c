#!/usr/bin/env bash
# A local score server for playing on this machine: SQLite in the game's data folder, the shipped
# schedule, 127.0.0.1 only. Meant to be called around a game session (start before, stop after).
#
#   server/score/local-instance.sh start BUILD_DIR   starts it unless one is running; prints its base address
#   server/score/local-instance.sh stop              stops the one started here (SIGTERM, then waits)
#
# Settings (environment): QUINDLE_SCORE_URL set to another address means the game uses another server and
# nothing is started; QUINDLE_SCORE_PORT (default 18480); XDG_DATA_HOME (default ~/.local/share).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
DATA="${XDG_DATA_HOME:-$HOME/.local/share}/quindle"
PORT="${QUINDLE_SCORE_PORT:-18480}"
PIDFILE="$DATA/score-server.pid"
LOG="$DATA/score-server.log"

running() { [ -f "$PIDFILE" ] && kill -0 "$(cat "$PIDFILE")" 2>/dev/null; }

case "${1:-}" in
  start)
    BUILD=${2:?usage: local-instance.sh start BUILD_DIR}
    if [ -n "${QUINDLE_SCORE_URL:-}" ]; then
      echo "score server: using $QUINDLE_SCORE_URL"
      exit 0
    fi
    mkdir -p "$DATA"
    if ! running; then
      "$BUILD/server/score/quindle-score-server" --bind 127.0.0.1 --port "$PORT" --db "sqlite:$DATA/scores.db" \
        --schedule "$HERE/schedule.txt" --timezone local </dev/null >/dev/null 2>"$LOG" &
      echo $! >"$PIDFILE"
      for _ in $(seq 100); do
        grep -q "listening on 127.0.0.1:$PORT" "$LOG" 2>/dev/null && break
        running || { echo "score server did not start; see $LOG" >&2; exit 1; }
        sleep 0.05
      done
    fi
    echo "http://127.0.0.1:$PORT/"
    ;;
  stop)
    if running; then
      pid=$(cat "$PIDFILE")
      kill -TERM "$pid"
      while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    fi
    rm -f "$PIDFILE"
    ;;
  *)
    echo "usage: local-instance.sh start BUILD_DIR | stop" >&2
    exit 2
    ;;
esac
