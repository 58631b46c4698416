#!/usr/bin/env bash
# The server benchmarks: a PostgreSQL server of the run's own (Unix socket, fsync on, its data
# on the same disk as the embedded location), both holding the same 1,000,000 taxpayers and
# 1,000 users; then the figures, each against the embedded store measured in the same run.
# Usage: bench/server/run.sh [BUILD_DIR] [WORK_DIR]    (TAXPAYERS=N to change the size)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
work=$(realpath -m "${2:-$build/bench-server}")
bin="$build/bin"
n=${TAXPAYERS:-1000000}
mkdir -p "$work"
source "$here/../../tests/support/pg_cluster.sh"
export PG_FSYNC=on
rm -rf "$work/pg"
trap pg_cleanup EXIT
pg_start "$work/pg"

# The embedded location, kept between runs.
embedded="$work/embedded"
if [ ! -f "$embedded/ZR/tWajibPajak.db" ]; then
    rm -rf "$embedded"
    mkdir -p "$embedded"
    XDG_CONFIG_HOME="$embedded/config" "$bin/pajak-gen" "$embedded/ZR" "$n" --users 1000 --alias ZR >/dev/null
fi

# The server: the same records, loaded with COPY (the change log's trigger off for the load).
server="$work/server"
rm -rf "$server"
mkdir -p "$server"
XDG_CONFIG_HOME="$server/config" "$bin/pajak-data" init "$PG_URI" >/dev/null
for t in tUser tWajibPajak; do
    sqlite3 -csv "$embedded/ZR/$t.db" "SELECT * FROM \"$t\"" \
        | "$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d pajak \
            -c "SET session_replication_role = replica" -c "\\copy \"$t\" FROM STDIN WITH (FORMAT csv)"
done
pg_psql "VACUUM ANALYZE" >/dev/null
echo "taxpayers: server $(pg_psql 'SELECT count(*) FROM "tWajibPajak"'), embedded $(sqlite3 "$embedded/ZR/tWajibPajak.db" 'SELECT count(*) FROM tWajibPajak')"

# Form3 shown and painted: the first figure is the server's, the second the embedded one's.
echo "Form3 on the server (\"large table\" below) vs on the embedded files (\"empty table\" below):"
"$bin/bench_form3_open" "$server/config" "$embedded/config" "${RUNS:-7}" | tee "$work/form3.txt"
awk '/^  large table/ {s=$3} /^  empty table/ {e=$3} END {printf "  Form3 shown and painted, server vs embedded: %.2fx (goal <= 2x)\n", s/e}' "$work/form3.txt"

# pgbench, for the writers' baseline, on the same server.
export PGHOST="$PG_SOCKET" PGUSER=pajak PGDATABASE=pajak PGBENCH="$PG_BIN/pgbench"
"$bin/bench_server" "$server/config" "$embedded/config" "${STORES:-40}" "${DESKS:-8}" "${PER_DESK:-2000}" "${SECONDS_EACH:-4}"
