#!/usr/bin/env bash
# bench_find on a PostgreSQL server of the run's own: two databases, loaded alike from two
# embedded locations (LARGE taxpayers, 10,000,000 by default, and 1,000), their pg_trgm index
# built after the load; then the finds of bench_find, large against small.
# Usage: bench/find/run_server.sh [BUILD_DIR] [WORK_DIR] [LARGE_LOCATION]   (an existing
# embedded data location directory for the large one, only read, or TAXPAYERS=N to generate)
# KEEP=1 starts the cluster that an earlier run left in WORK_DIR again, its databases as they
# are (so that builds can be compared on the same load); RUNS and LISTING_RUNS are passed on.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
work=$(realpath -m "${2:-$build/bench-find-server}")
bin="$build/bin"
mkdir -p "$work"
source "$here/../../tests/support/pg_cluster.sh"
loaded=""
if [ -n "${KEEP:-}" ] && [ -f "$work/pg/data/PG_VERSION" ] && [ -f "$work/pg/loaded" ]; then loaded=1; else rm -rf "$work/pg"; fi
trap pg_cleanup EXIT
pg_start "$work/pg"

if [ -z "$loaded" ]; then
    large=${3:-}
    if [ -z "$large" ]; then
        large="$work/large/ZR"
        [ -f "$large/tWajibPajak.db" ] || XDG_CONFIG_HOME="$work/large/config" "$bin/pajak-gen" "$large" "${TAXPAYERS:-10000000}" --users 1000 >/dev/null
    fi
    small="$work/small/ZR"
    [ -f "$small/tWajibPajak.db" ] || XDG_CONFIG_HOME="$work/small/config" "$bin/pajak-gen" "$small" 1000 --users 10 >/dev/null

    for db in small large; do
        pg_psql "CREATE DATABASE $db" >/dev/null
        uri="postgresql:///$db?host=$PG_SOCKET&user=pajak"
        XDG_CONFIG_HOME="$work/config-$db" "$bin/pajak-data" init "$uri" >/dev/null
        dir=$small; [ "$db" = large ] && dir=$large
        # Loaded without the index and the change log's trigger; the index is built once after.
        "$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d "$db" -c 'DROP INDEX "pajak_find_tWajibPajak"'
        sqlite3 -csv "$dir/tWajibPajak.db" 'SELECT * FROM "tWajibPajak"' \
            | "$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d "$db" \
                -c "SET session_replication_role = replica" -c '\copy "tWajibPajak" FROM STDIN WITH (FORMAT csv)'
        start=$(date +%s)
        XDG_CONFIG_HOME="$work/config-$db" "$bin/pajak-data" upgrade >/dev/null
        echo "$db: $("$PG_BIN/psql" -X -A -t -h "$PG_SOCKET" -U pajak -d "$db" -c 'SELECT count(*) FROM "tWajibPajak"') taxpayers," \
            "name index built in $(( $(date +%s) - start )) s"
        "$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d "$db" -c 'VACUUM ANALYZE "tWajibPajak"'
    done
    touch "$work/pg/loaded"
fi
"$bin/bench_find" --server "postgresql:///small?host=$PG_SOCKET&user=pajak" "postgresql:///large?host=$PG_SOCKET&user=pajak" \
    --runs "${RUNS:-21}" --listing-runs "${LISTING_RUNS:-3}"
