#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QuiverBolt developers
# SPDX-License-Identifier: MIT
# The rating server at 10 k, 100 k and 1 M players, on SQLite and on
# PostgreSQL, all on this machine (see docs/performance.md):
#   - how long seeding takes;
#   - place lookups, world and local, p50 and p99 (rating_bench places);
#   - the store alone: 100 durable batches of 64 submissions (rating_bench store);
#   - wrk on GET /healthz and on genuine submissions in the same run:
#     keep-alive, 64 connections, a third new players, a third better values,
#     a third lower values;
#   - the server's start (until it listens, its places built) and its
#     resident memory after the submissions;
#   - on PostgreSQL, two servers on the one database, 32 connections each;
#   - a listing page, HTML and JSON, at the top and at the bottom of the men's
#     rating (wrk, one connection: each figure is one page's whole time);
#   - with OLD_BUILD naming an earlier build folder, that build's store alone
#     on a copy of the same seeded database, for comparison;
#   - with REDIS=1, Redis's durable ZADD (appendfsync always) on a sorted set
#     of the same size, 64 clients (redis-benchmark), as a yardstick.
#
#   benchmarks/rating/run.sh [BUILD_DIR [SIZES [BACKENDS]]]
#   OLD_BUILD=../old/build/dev REDIS=1 benchmarks/rating/run.sh build/dev 1000000 "sqlite postgresql"
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
sizes=${2:-10000 100000 1000000}
backends=${3:-sqlite postgresql}
duration=${DURATION:-10s}
server=$build/server/quiverbolt-rating
bench=$build/benchmarks/rating/rating_bench

work=$(mktemp -d /tmp/quiverbolt-bench.XXXXXX)
chmod 755 "$work"
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    if [ -d "$work/pg" ]; then tests/server/postgresql.sh stop "$work/pg" || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM

# Genuine submissions for wrk, more than a run sends.
"$bench" bodies --players 40000 --out "$work/submit.lua"

# PostgreSQL as docs/scaling.md sets it up for the rating.
if [[ " $backends " == *" postgresql "* ]]; then
    tests/server/postgresql.sh start "$work/pg" shared_buffers=1GB max_wal_size=4GB \
        checkpoint_timeout=30min >/dev/null
fi

# wrk's requests per second, p50 and p99 of one run.
wrk_figures() {
    awk '/^ +50%/ {p50 = $2} /^ +99%/ {p99 = $2} /^Requests\/sec/ {rps = $2}
         /Non-2xx/ {bad = $NF} END {printf "%s req/s, p50 %s, p99 %s%s", rps, p50, p99,
         bad ? ", non-2xx " bad : ""}'
}

# Starts a server on a database, waits until it listens; sets server_pid,
# served_url and started_ms.
start_server() {
    local begun
    begun=$(date +%s%N)
    "$server" serve --listen 127.0.0.1:0 --rate-limit 0 --database "$1" 2>"$2" &
    server_pid=$!
    for _ in $(seq 6000); do
        grep -q "listening on" "$2" && break
        sleep 0.01
    done
    started_ms=$((($(date +%s%N) - begun) / 1000000))
    served_url=$(sed -n 's/^listening on //p' "$2")
}

if [ -n "${REDIS:-}" ]; then
    # Redis as a durable leaderboard: every write synced before its reply.
    redis-server --port 0 --unixsocket "$work/redis.sock" --dir "$work" --appendonly yes \
        --appendfsync always --save "" --daemonize yes --pidfile "$work/redis.pid"
    for _ in $(seq 100); do [ -S "$work/redis.sock" ] && break; sleep 0.05; done
    for players in $sizes; do
        redis-cli -s "$work/redis.sock" del board >/dev/null
        redis-benchmark -s "$work/redis.sock" -q -n "$players" -r "$players" -c 64 -P 64 \
            zadd board __rand_int__ player:__rand_int__ >/dev/null
        echo "== redis, $(redis-cli -s "$work/redis.sock" zcard board) members"
        echo "redis durable zadd: $(redis-benchmark -s "$work/redis.sock" -q -n 200000 -r 100000000 -c 64 \
            --precision 2 zadd board __rand_int__ player:__rand_int__ | tr '\r' '\n' | tail -1)"
    done
    redis-cli -s "$work/redis.sock" shutdown nosave >/dev/null || true
fi

for backend in $backends; do
    for players in $sizes; do
        name=b_${players}
        if [ "$backend" = sqlite ]; then
            database=sqlite:$work/$name.db
        else
            psql -q "postgresql:///postgres?host=$work/pg&user=quiverbolt" -c "CREATE DATABASE $name"
            database="postgresql:///$name?host=$work/pg&user=quiverbolt"
        fi
        start=$(date +%s%N)
        "$server" seed --players "$players" --database "$database" 2>/dev/null
        seeded_ms=$((($(date +%s%N) - start) / 1000000))
        echo "== $backend, $players players (seeded in $((seeded_ms / 1000)).$((seeded_ms % 1000 / 100)) s)"
        "$bench" places --database "$database" --lookups 20000 | grep -v '^lookups'
        if [ -n "${OLD_BUILD:-}" ]; then
            # The earlier build seeds its own database of the same size.
            if [ "$backend" = sqlite ]; then
                old_database=sqlite:$work/old.db
            else
                psql -q "postgresql:///postgres?host=$work/pg&user=quiverbolt" -c "CREATE DATABASE old_$name"
                old_database="postgresql:///old_$name?host=$work/pg&user=quiverbolt"
            fi
            "$OLD_BUILD/server/quiverbolt-rating" seed --players "$players" --database "$old_database" 2>/dev/null
            echo "earlier store: $("$OLD_BUILD/benchmarks/rating/rating_bench" store --database "$old_database" --batches 100 --batch 64)"
            if [ "$backend" = sqlite ]; then
                rm -f "$work/old.db"*
            else
                psql -q "postgresql:///postgres?host=$work/pg&user=quiverbolt" -c "DROP DATABASE old_$name"
            fi
        fi
        echo "store:       $("$bench" store --database "$database" --batches 100 --batch 64)"

        start_server "$database" "$work/server.log"
        url=$served_url
        echo "start:       $started_ms ms to listen, places built"
        echo "healthz:     $(wrk -t2 -c64 -d"$duration" --latency "${url}healthz" | wrk_figures)"
        echo "submissions: $(wrk -t2 -c64 -d"$duration" --latency -s "$work/submit.lua" "$url" | wrk_figures)"
        # The last player of the men's rating, as a page's key names them.
        if [ "$backend" = sqlite ]; then
            bottom=$(sqlite3 "$work/$name.db" "SELECT best || '.' || best_at || '.' || id FROM players WHERE rating = 'm' ORDER BY best, best_at DESC, id DESC LIMIT 1")
        else
            bottom=$(psql -At "$database" -c "SELECT best || '.' || best_at || '.' || id FROM players WHERE rating = 'm' ORDER BY best, best_at DESC, id DESC LIMIT 1")
        fi
        for page in "rating/m" "rating/m?before=$bottom" "api/v1/ratings/m" "api/v1/ratings/m?before=$bottom"; do
            printf 'page %-40s %s\n' "/${page%%\?*}${page#"${page%%\?*}"}" \
                "$(wrk -t1 -c1 -d"$duration" --latency "$url$page" | wrk_figures)"
        done
        echo "memory:      $(awk '/^VmRSS|^VmHWM/ {printf "%s %d MB  ", $1, $2 / 1024}' /proc/$server_pid/status)"
        if [ "$backend" = postgresql ]; then
            first_pid=$server_pid
            start_server "$database" "$work/server2.log"
            second_pid=$server_pid
            wrk -t1 -c32 -d"$duration" --latency -s "$work/submit.lua" "$url" | wrk_figures >"$work/first.txt" &
            first_wrk=$!
            wrk -t1 -c32 -d"$duration" --latency -s "$work/submit.lua" "$served_url" | wrk_figures >"$work/second.txt"
            wait "$first_wrk"
            echo "two servers: $(cat "$work/first.txt") + $(cat "$work/second.txt")"
            kill "$second_pid"
            wait "$second_pid" || true
            server_pid=$first_pid
        fi
        kill "$server_pid"
        wait "$server_pid" || true
        server_pid=
        if [ "$backend" = sqlite ]; then
            echo "players after the run: $(sqlite3 "$work/$name.db" 'SELECT count(*) FROM players')"
            rm -f "$work/$name.db"*
        else
            echo "players after the run: $(psql -At "$database" -c 'SELECT count(*) FROM players')"
            psql -q "postgresql:///postgres?host=$work/pg&user=quiverbolt" -c "DROP DATABASE $name"
        fi
    done
done
