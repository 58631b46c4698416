#!/usr/bin/env bash
# What the change log's trigger costs a store, in forms it could take: pgbench sending one
# desk's INSERT (insert.sql) into copies of the taxpayers' table that differ only in their
# trigger, rounds interleaved, medians, each as a ratio to the same INSERTs into the copy
# without a trigger, on a PostgreSQL server of the run's own (Unix socket, fsync on).
#   row       the trigger as `pajak-data init` makes it (a row trigger writing the row's entry)
#   row+note  the same, notifying inside the transaction (as any writer but our desks)
#   lean      a row trigger that writes the entry and nothing else (no cut of old entries, no
#             look at the kind of statement): what the bookkeeping around the entry costs
#   statement a statement trigger that writes the statement's entries from its transition
#             table in one INSERT (no cut either)
# Usage: bench/server/triggers.sh [BUILD_DIR] [WORK_DIR]   (CLIENTS, ROUNDS, SECONDS_EACH)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
work=$(realpath -m "${2:-$build/bench-triggers}")
clients=${CLIENTS:-1 8 32}
rounds=${ROUNDS:-3}
seconds=${SECONDS_EACH:-4}
mkdir -p "$work"
source "$here/../../tests/support/pg_cluster.sh"
export PG_FSYNC=on
rm -rf "$work/pg" "$work/config"
trap pg_cleanup EXIT
pg_start "$work/pg"
XDG_CONFIG_HOME="$work/config" "$build/bin/pajak-data" init "$PG_URI" >/dev/null
pg_psql "$(cat <<'SQL'
CREATE TABLE t_plain (LIKE "tWajibPajak" INCLUDING ALL);
CREATE TABLE t_lean (LIKE "tWajibPajak" INCLUDING ALL);
CREATE TABLE t_statement (LIKE "tWajibPajak" INCLUDING ALL);
CREATE FUNCTION bench_lean() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $f$
BEGIN
    INSERT INTO pajak_changes ("table_name", "kind", "key") VALUES (TG_TABLE_NAME, 'I', ARRAY[to_jsonb(NEW) ->> TG_ARGV[0]]);
    IF current_setting('pajak.announce', true) IS DISTINCT FROM 'self' THEN
        PERFORM pg_notify('pajak_changes', json_build_object('table', TG_TABLE_NAME)::text);
    END IF;
    RETURN NULL;
END $f$;
CREATE TRIGGER bench_lean AFTER INSERT ON t_lean FOR EACH ROW
    WHEN (current_setting('pajak.load', true) IS DISTINCT FROM 'on') EXECUTE FUNCTION bench_lean('NPWP');
CREATE FUNCTION bench_statement() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $f$
BEGIN
    INSERT INTO pajak_changes ("table_name", "kind", "key") SELECT TG_TABLE_NAME, 'I', ARRAY[to_jsonb(n) ->> TG_ARGV[0]] FROM new_rows n;
    IF current_setting('pajak.announce', true) IS DISTINCT FROM 'self' THEN
        PERFORM pg_notify('pajak_changes', json_build_object('table', TG_TABLE_NAME)::text);
    END IF;
    RETURN NULL;
END $f$;
CREATE TRIGGER bench_statement AFTER INSERT ON t_statement REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT
    EXECUTE FUNCTION bench_statement('NPWP');
SQL
)" >/dev/null

export PGHOST="$PG_SOCKET" PGUSER=pajak PGDATABASE=pajak
round=0
rate() {  # TABLE CLIENTS QUIET: stores a second
    round=$((round + 1))
    local lo=$((1000000000000000 + round * 10000000000)) opts=""
    [ "$3" = quiet ] && opts="-c pajak.announce=self"
    PGOPTIONS="$opts" "$PG_BIN/pgbench" -n -c "$2" -j "$(($2 < 8 ? $2 : 8))" -T "$seconds" -f "$here/insert.sql" \
        -D "table=$1" -D "lo=$lo" -D "hi=$((lo + 9999999999))" 2>&1 | sed -n 's/^tps = \([0-9.]*\).*/\1/p'
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
echo "load: $(uptime)"
echo "the change log's trigger, pgbench's INSERTs, $seconds s rounds, median of $rounds, as ratios to no trigger"
for c in $clients; do
    plain="" row="" note="" lean="" statement=""
    for _ in $(seq "$rounds"); do
        plain+=" $(rate t_plain "$c" quiet)"
        row+=" $(rate '"tWajibPajak"' "$c" quiet)"
        note+=" $(rate '"tWajibPajak"' "$c" notify)"
        lean+=" $(rate t_lean "$c" quiet)"
        statement+=" $(rate t_statement "$c" quiet)"
    done
    p=$(echo "$plain" | median)
    awk -v c="$c" -v p="$p" -v r="$(echo "$row" | median)" -v n="$(echo "$note" | median)" \
        -v l="$(echo "$lean" | median)" -v s="$(echo "$statement" | median)" 'BEGIN {
        printf "  %2d clients: no trigger %.0f/s; row %.2fx, row notifying inside %.2fx, lean row %.2fx, statement %.2fx\n",
               c, p, r / p, n / p, l / p, s / p }'
done
echo "load: $(uptime)"
