#!/usr/bin/env bash
# The server benchmarks: a PostgreSQL server of the run's own (Unix socket, fsync on, its data
# on the same disk as the embedded location), both holding the same 1,000,000 taxpayers and
# 1,000 users; then the figures, each against the embedded store measured in the same run.
# Usage: bench/server/run.sh [BUILD_DIR] [WORK_DIR]    (TAXPAYERS=N to change the size;
# WRITERS_ONLY=1 for the desks storing at once against pgbench alone; COPY_ONLY=1 for the
# plain COPY and pajak-data copy alone)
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
plain_start=$(date +%s.%N)
for t in tUser tWajibPajak; do
    sqlite3 -csv "$embedded/ZR/$t.db" "SELECT * FROM \"$t\"" \
        | "$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d pajak \
            -c "SET session_replication_role = replica" -c "\\copy \"$t\" FROM STDIN WITH (FORMAT csv)"
done
plain_end=$(date +%s.%N)

if [ -z "${WRITERS_ONLY:-}" ]; then
# pajak-data copy of the same records into an empty database of the same server, against
# that plain COPY (triggers off) of them.
"$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d postgres -c "CREATE DATABASE pajak_copy"
copycfg="$work/copy-config"
rm -rf "$copycfg"
XDG_CONFIG_HOME="$copycfg" "$bin/pajak-data" alias set LAMA "$embedded/ZR" >/dev/null
XDG_CONFIG_HOME="$copycfg" "$bin/pajak-data" init "postgresql:///pajak_copy?host=$PG_SOCKET&user=pajak" >/dev/null
copy_start=$(date +%s.%N)
XDG_CONFIG_HOME="$copycfg" "$bin/pajak-data" copy LAMA ZR >/dev/null
copy_end=$(date +%s.%N)
awk -v p0="$plain_start" -v p1="$plain_end" -v c0="$copy_start" -v c1="$copy_end" 'BEGIN {
    printf "pajak-data copy onto the server %.1f s, a plain COPY of the same rows %.1f s: %.2fx (goal <= 1.3x)\n", c1 - c0, p1 - p0, (c1 - c0) / (p1 - p0) }'
"$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d postgres -c "DROP DATABASE pajak_copy"
[ -z "${COPY_ONLY:-}" ] || exit 0

# pajak-data import of the old table of the same size onto an empty database of the server,
# against the same import into an empty embedded location (the old file: bench_dataio's,
# written once and kept).
olddir="$work/dataio/old-$n"
[ -f "$olddir/tWajibPajak.db" ] || "$bin/bench_dataio" "$n" 1 --keep "$work/dataio" >/dev/null
"$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d postgres -c "CREATE DATABASE pajak_import"
importcfg="$work/import-config"
rm -rf "$importcfg" "$work/import-embedded"
XDG_CONFIG_HOME="$importcfg/server" "$bin/pajak-data" init "postgresql:///pajak_import?host=$PG_SOCKET&user=pajak" >/dev/null
XDG_CONFIG_HOME="$importcfg/embedded" "$bin/pajak-data" init "$work/import-embedded" >/dev/null
s0=$(date +%s.%N)
XDG_CONFIG_HOME="$importcfg/server" "$bin/pajak-data" import "$olddir" >/dev/null
s1=$(date +%s.%N)
XDG_CONFIG_HOME="$importcfg/embedded" "$bin/pajak-data" import "$olddir" >/dev/null
s2=$(date +%s.%N)
awk -v s0="$s0" -v s1="$s1" -v s2="$s2" 'BEGIN {
    printf "pajak-data import onto the server %.1f s, into an embedded location %.1f s: %.2fx (goal <= 2x)\n", s1 - s0, s2 - s1, (s1 - s0) / (s2 - s1) }'
"$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d postgres -c "DROP DATABASE pajak_import"
rm -rf "$work/import-embedded"
fi
pg_psql "VACUUM ANALYZE" >/dev/null
echo "taxpayers: server $(pg_psql 'SELECT count(*) FROM "tWajibPajak"'), embedded $(sqlite3 "$embedded/ZR/tWajibPajak.db" 'SELECT count(*) FROM tWajibPajak')"

if [ -z "${WRITERS_ONLY:-}" ]; then
# Form3 shown and painted: the first figure is the server's, the second the embedded one's.
echo "Form3 on the server (\"large table\" below) vs on the embedded files (\"empty table\" below):"
"$bin/bench_form3_open" "$server/config" "$embedded/config" "${RUNS:-7}" | tee "$work/form3.txt"
awk '/^  large table/ {s=$3} /^  empty table/ {e=$3} END {printf "  Form3 shown and painted, server vs embedded: %.2fx (goal <= 2x)\n", s/e}' "$work/form3.txt"

fi

# pgbench, for the writers' baseline, on the same server.
export PGHOST="$PG_SOCKET" PGUSER=pajak PGDATABASE=pajak PGBENCH="$PG_BIN/pgbench" WRITERS_ONLY=${WRITERS_ONLY:-}
echo "load: $(uptime)"
"$bin/bench_server" "$server/config" "$embedded/config" "${STORES:-40}" "${DESKS:-8}" "${PER_DESK:-2000}" "${SECONDS_EACH:-4}"
echo "load: $(uptime)"
