#!/usr/bin/env bash
# bench_lists --server: the taxpayer list on a PostgreSQL server of the run's own (Unix socket,
# fsync on) holding the records of a large embedded location, against the list on that
# location's own files, interleaved. The server's cluster is kept in WORK_DIR for the next run
# (loading ten million records takes a few minutes). The return benchmark stores a few
# taxpayers (under NPWPs the generator leaves free) into the server and into the location's
# files: point it at a location of its own, not one other work needs unchanged.
# Usage: bench/startup/run_server.sh [BUILD_DIR] [WORK_DIR] [LARGE_LOCATION]   (LARGE_LOCATION:
# an embedded data location directory; by default one made in WORK_DIR with
# TAXPAYERS (10,000,000) taxpayers and 1,000 users, kept for the next run; RUNS=N)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
work=$(realpath -m "${2:-$build/bench-lists-server}")
bin="$build/bin"
mkdir -p "$work"
large=${3:-}
if [ -z "$large" ]; then
    large="$work/embedded/ZR"
    [ -f "$large/tWajibPajak.db" ] \
        || XDG_CONFIG_HOME="$work/embedded/config" "$bin/pajak-gen" "$large" "${TAXPAYERS:-10000000}" --users 1000 >/dev/null
fi
large=$(realpath "$large")
[ -f "$large/tWajibPajak.db" ] || { echo "no embedded location at $large" >&2; exit 2; }
source "$here/../../tests/support/pg_cluster.sh"
export PG_FSYNC=on
trap pg_cleanup_kept EXIT
pg_cleanup_kept() { pg_stop; }
pg_start "$work/pg"

server="$work/server-config"
embedded="$work/embedded-config"
XDG_CONFIG_HOME="$embedded" "$bin/pajak-data" alias set ZR "$large" >/dev/null
if [ ! -f "$work/loaded" ]; then
    rm -rf "$server"
    XDG_CONFIG_HOME="$server" "$bin/pajak-data" init "$PG_URI" >/dev/null
    # Loaded without the name index and the change log's trigger; the index is built after.
    pg_psql 'DROP INDEX "pajak_find_tWajibPajak"' >/dev/null
    for t in tUser tWajibPajak; do
        sqlite3 -csv "$large/$t.db" "SELECT * FROM \"$t\"" \
            | "$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d pajak \
                -c "SET session_replication_role = replica" -c "\\copy \"$t\" FROM STDIN WITH (FORMAT csv)"
    done
    XDG_CONFIG_HOME="$server" "$bin/pajak-data" upgrade >/dev/null
    pg_psql "VACUUM ANALYZE" >/dev/null
    touch "$work/loaded"
fi
echo "taxpayers: server $(pg_psql 'SELECT count(*) FROM "tWajibPajak"'), embedded $(sqlite3 "$large/tWajibPajak.db" 'SELECT count(*) FROM tWajibPajak')"
echo "load: $(uptime)"
"$bin/bench_lists" --server "$server" "$embedded" "${RUNS:-7}"
echo "Form3 on the server (\"large table\" below) vs on the embedded files (\"empty table\" below):"
"$bin/bench_form3_open" "$server" "$embedded" "${RUNS:-7}" | tee "$work/form3.txt"
awk '/^  large table/ {s=$3} /^  empty table/ {e=$3} END {printf "  Form3 shown and painted, server vs embedded: %.2fx (goal <= 1.5x)\n", s/e}' "$work/form3.txt"
echo "load: $(uptime)"
