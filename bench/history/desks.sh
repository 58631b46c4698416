#!/usr/bin/env bash
# Eight desks storing at once on a server of the run's own (fsync on), each 1,000 stores in a
# transaction of its own as Pajak makes them (who set, one INSERT, COMMIT): the time with the
# record history's trigger against the same with it disabled, rounds alternating. The history
# chains each record's entries only, so that no desk's commit waits for another's.
# Usage: bench/history/desks.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
rounds=${2:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/pajak-desks-XXXXXX")
chmod 755 "$work"  # the server may run as another user
source "$here/../../tests/support/pg_cluster.sh"
export PG_FSYNC=on
trap 'pg_cleanup; rm -rf "$work"' EXIT
pg_start "$work/pg" >/dev/null
XDG_CONFIG_HOME="$work/config" "$build/bin/pajak-data" init "$PG_URI" >/dev/null
p() { "$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d pajak "$@"; }
for d in 1 2 3 4 5 6 7 8; do
    for i in $(seq 1 1000); do
        printf "BEGIN; SELECT set_config('pajak.who', 'desk%d', true); INSERT INTO \"tWajibPajak\" VALUES ('%d%015d', 'W', '1'); COMMIT;\n" "$d" "$d" "$i"
    done >"$work/desk$d.sql"
done
for round in $(seq 1 "$rounds"); do
    for mode in with without; do
        p -c "SET session_replication_role = replica" -c "TRUNCATE \"tWajibPajak\""
        if [ "$mode" = without ]; then p -c "ALTER TABLE \"tWajibPajak\" DISABLE TRIGGER pajak_history"
        else p -c "ALTER TABLE \"tWajibPajak\" ENABLE TRIGGER pajak_history"; fi
        start=$(date +%s.%N)
        pids=""
        for d in 1 2 3 4 5 6 7 8; do p -f "$work/desk$d.sql" >/dev/null & pids="$pids $!"; done
        wait $pids
        end=$(date +%s.%N)
        echo "round $round: 8 desks x 1000 stores, $mode history: $(echo "$end - $start" | bc) s"
    done
done
