#!/usr/bin/env bash
# Score server benchmark (loopback only, every run bounded by DURATION):
#   1. the country list with 1,000,000 seeded players, against nginx serving a static file of the same
#      size, taking turns for ROUNDS rounds: requests per second of both, their ratio in each round and
#      its median, and our latency percentiles;
#   2. score posts per second, for several mixes of what a post changes;
#   on SQLite (WAL) and on PostgreSQL. The server runs on 2 cores (taskset SERVER_CPUS), nginx on the same
#   2 cores, PostgreSQL on 2 others (PG_CPUS), wrk on the rest (LOAD_CPUS).
#
# Needs wrk and nginx, which are not build dependencies:  apt-get install -y wrk nginx
# Usage:  bench/score/run.sh BUILD_DIR [sqlite|postgresql|both]
#   e.g.  cmake --build /work/build-score --target quindle-score-server quindle-score-seed && \
#         bench/score/run.sh /work/build-score both
set -euo pipefail

BUILD=${1:?usage: run.sh BUILD_DIR [sqlite|postgresql|both]}
WHICH=${2:-both}
DURATION=${DURATION:-10s}
PLAYERS=${PLAYERS:-1000000}
SERVER_CPUS=${SERVER_CPUS:-0,1}
PG_CPUS=${PG_CPUS:-2,3}
LOAD_CPUS=${LOAD_CPUS:-4-7}
LIST_CONNECTIONS=${LIST_CONNECTIONS:-32}
POST_CONNECTIONS=${POST_CONNECTIONS:-64}
ROUNDS=${ROUNDS:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
SERVER="$BUILD/server/score/quindle-score-server"
SEED="$BUILD/bench/score/quindle-score-seed"

for tool in wrk nginx taskset curl; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (apt-get install -y wrk nginx)" >&2; exit 1; }
done
[ -x "$SERVER" ] && [ -x "$SEED" ] || { echo "run.sh: build quindle-score-server and quindle-score-seed in $BUILD" >&2; exit 1; }

WORK=$(mktemp -d /tmp/quindle-score-bench-XXXXXX)
SERVER_PID="" NGINX_PID="" PG_DATA=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill -TERM "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill -QUIT "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
  if [ -n "$PG_DATA" ]; then pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DATA" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# PostgreSQL refuses to run as root: as root its programs run as the postgres system user.
OWNER=()
[ "$(id -u)" -eq 0 ] && OWNER=(runuser -u postgres --)
pg_as_owner() { "${OWNER[@]}" "$@"; }

# wrk, with its summary lines: requests/s, latency percentiles, errors.
load() {
  local connections=$1; shift
  taskset -c "$LOAD_CPUS" wrk -t2 -c"$connections" -d"$DURATION" --latency "$@" |
    grep -E 'Requests/sec|^ +(50|90|99)%|Non-2xx|Socket errors' | sed 's/^ */    /'
}

start_server() {  # DB_URL [extra flags]
  local url=$1; shift
  # All load comes from one address: the per-client limits are lifted.
  taskset -c "$SERVER_CPUS" "$SERVER" --port 0 --db "$url" --client-rate 0 --max-client-connections 100000 \
    "$@" 2>"$WORK/server.log" &
  SERVER_PID=$!
  for _ in $(seq 200); do grep -q 'listening on' "$WORK/server.log" 2>/dev/null && break; sleep 0.05; done
  PORT=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$WORK/server.log")
}

stop_server() {
  kill -TERM "$SERVER_PID"; wait "$SERVER_PID"; SERVER_PID=""
  echo "    (server: $(grep -c ' 200 ' "$WORK/server.log") answers 200, $(grep -cE ' (4|5)[0-9][0-9] ' "$WORK/server.log") errors)"
}

LIST_RPS=""
bench_list() {
  echo "  country list (POST /GetScoreCountryQuindle.php, country VN, limit 30; $LIST_CONNECTIONS connections)"
  local out; out=$(load "$LIST_CONNECTIONS" -s "$HERE/list.lua" "http://127.0.0.1:$PORT/GetScoreCountryQuindle.php")
  echo "$out"
  LIST_RPS=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
}

bench_posts() {
  for mix in "raise=0 win=0 lose=0" "raise=0.1 win=0.05 lose=0.05" "raise=0.2 win=0.1 lose=0.1" "raise=1 win=1 lose=0"; do
    echo "  posts ($mix; $POST_CONNECTIONS connections)"
    load "$POST_CONNECTIONS" -s "$HERE/post.lua" "http://127.0.0.1:$PORT/PostScoreQuindle.php" -- $mix
  done
}

NGINX_PORT=""
start_nginx() {  # BODY_BYTES
  mkdir -p "$WORK/nginx/www" "$WORK/nginx/tmp"
  head -c "$1" /dev/zero | tr '\0' 'x' >"$WORK/nginx/www/list.txt"
  NGINX_PORT=$((20000 + RANDOM % 20000))
  cat >"$WORK/nginx/nginx.conf" <<EOF
worker_processes 2;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log $WORK/nginx/access.log;
  client_body_temp_path $WORK/nginx/tmp/body;
  proxy_temp_path $WORK/nginx/tmp/proxy;
  fastcgi_temp_path $WORK/nginx/tmp/fastcgi;
  uwsgi_temp_path $WORK/nginx/tmp/uwsgi;
  scgi_temp_path $WORK/nginx/tmp/scgi;
  server { listen 127.0.0.1:$NGINX_PORT; root $WORK/nginx/www; }
}
EOF
  chmod -R a+rX "$WORK"
  taskset -c "$SERVER_CPUS" nginx -c "$WORK/nginx/nginx.conf" -p "$WORK/nginx" &
  NGINX_PID=$!
  sleep 0.5
}

NGINX_RPS=""
bench_nginx() {
  echo "  nginx, static file of the same size (GET; $LIST_CONNECTIONS connections, 2 workers on cores $SERVER_CPUS)"
  local out; out=$(load "$LIST_CONNECTIONS" "http://127.0.0.1:$NGINX_PORT/list.txt")
  echo "$out"
  NGINX_RPS=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
}

run_backend() {  # NAME URL [server flags]
  local name=$1 url=$2; shift 2
  echo "== $name: seeding $PLAYERS players"
  "$SEED" --db "$url" --players "$PLAYERS"
  start_server "$url" "$@"
  local bytes; bytes=$(curl -s "http://127.0.0.1:$PORT/GetScoreCountryQuindle.php" -d 'table=useQuindle&limit=30&country=VN' | wc -c)
  echo "  the list body is $bytes bytes"
  if [ -z "$NGINX_PID" ]; then start_nginx "$bytes"; fi
  # The list and nginx take turns, so that both meet the machine as it is at that moment.
  local ratios=()
  for round in $(seq "$ROUNDS"); do
    echo "  round $round of $ROUNDS"
    bench_list
    bench_nginx
    ratios+=("$(awk -v a="$LIST_RPS" -v b="$NGINX_RPS" 'BEGIN {printf "%.2f", a / b}')")
  done
  bench_posts
  stop_server
  echo "  ratio of requests/s, $name list to nginx, by round: ${ratios[*]}; median" \
    "$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')"
}

echo "score server benchmark: $(nproc) cores, server and nginx on $SERVER_CPUS, wrk on $LOAD_CPUS, runs of $DURATION"
if [ "$WHICH" = sqlite ] || [ "$WHICH" = both ]; then
  run_backend "SQLite (WAL, synchronous=FULL)" "sqlite:$WORK/scores.db" --threads 2
fi
if [ "$WHICH" = postgresql ] || [ "$WHICH" = both ]; then
  PG_BIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  mkdir -p "$WORK/pg"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$WORK/pg" && chmod 755 "$WORK"
  pg_as_owner "$PG_BIN/initdb" -D "$WORK/pg/data" -U postgres -A trust -E UTF8 --locale=C >/dev/null
  PG_DATA="$WORK/pg/data"
  taskset -c "$PG_CPUS" "${OWNER[@]}" "$PG_BIN/pg_ctl" -D "$PG_DATA" -l "$WORK/pg/server.log" -w \
    -o "-k $WORK/pg -c listen_addresses= -p 5432 -c shared_buffers=1GB -c max_wal_size=4GB -c checkpoint_timeout=30min" \
    start >/dev/null
  pg_as_owner "$PG_BIN/psql" -q -h "$WORK/pg" -U postgres -c "CREATE DATABASE bench"
  run_backend "PostgreSQL $(basename "$(dirname "$PG_BIN")") (PostgreSQL on cores $PG_CPUS)" \
    "postgresql:///bench?host=$WORK/pg&port=5432&user=postgres" --threads 8
fi
