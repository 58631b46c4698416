#!/usr/bin/env bash
# upgrade --wide on a server of the run's own holding 1,000,000 taxpayers (TAXPAYERS=N to
# change it): the whole command, beside the plain upgrade of the same location measured in
# the same run (what the command does besides widening), and the columns' files before and
# after (the same: nothing was rewritten).                                  goal: under 1 s
# Usage: bench/upgrade/run_server.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
work=$(realpath -m "${2:-$build/bench-widen-server}")
bin="$build/bin"
n=${TAXPAYERS:-1000000}
mkdir -p "$work"
source "$here/../../tests/support/pg_cluster.sh"
export PG_FSYNC=on
rm -rf "$work/pg"
trap pg_cleanup EXIT
pg_start "$work/pg"
export XDG_CONFIG_HOME="$work/config"
rm -rf "$XDG_CONFIG_HOME"
"$bin/pajak-data" init "$PG_URI" >/dev/null
pg_psql "SET session_replication_role = replica; INSERT INTO \"tWajibPajak\" SELECT lpad((2 * i)::text, 16, '0'), left('Wajib Pajak ' || i, 15), (1000 + i % 9000000)::text FROM generate_series(1, $n) AS i; ANALYZE" >/dev/null
files() { pg_psql "SELECT string_agg(relname || '=' || pg_relation_filenode(oid), ' ' ORDER BY relname) FROM pg_class WHERE relname IN ('tUser', 'tWajibPajak')"; }
before=$(files)
t0=$(date +%s.%N); "$bin/pajak-data" upgrade >/dev/null; t1=$(date +%s.%N)
"$bin/pajak-data" upgrade --wide; t2=$(date +%s.%N)
after=$(files)
printf 'upgrade --wide of %s taxpayers on the server: %.0f ms (the plain upgrade of the same location: %.0f ms)\n' \
    "$n" "$(echo "($t2 - $t1) * 1000" | bc)" "$(echo "($t1 - $t0) * 1000" | bc)"
echo "table files before: $before; after: $after"
