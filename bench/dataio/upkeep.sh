#!/usr/bin/env bash
# The data tool's reading and upkeep commands on a large location against their floors, each a
# process timed from start to exit, runs interleaved, medians printed (see bench/README.md):
#   history KEY     on LARGE against the same on SMALL               goal: <= 2x
#   export CSV      of LARGE against `sqlite3 -csv` of the same table in key order (as the
#                   export writes it), synced                                  goal: <= 1.2x
#   backup          of LARGE against `cp` of its table files and `sync`          goal: <= 10x
#   restore         of that backup into a copy of LARGE against the same `cp` and `sync`  <= 10x
#   find TEXT       (FIND=1; many matches) on LARGE against the same on SMALL    goal: <= 2x
# Usage: bench/dataio/upkeep.sh BUILD_DIR LARGE_LOCATION SMALL_LOCATION [WORK_DIR]
#   (locations made by pajak-gen; LARGE is only read, the restore goes into a copy in WORK_DIR)
#   RUNS (5), AGAINST=OTHER_PAJAK_DATA: the same commands of another build, interleaved.
set -euo pipefail
build=$(realpath "$1")
large=$(realpath "$2")
small=$(realpath "$3")
work=$(realpath -m "${4:-$PWD/pajak-upkeep}")
runs=${RUNS:-5}
tool="$build/bin/pajak-data"
against=${AGAINST:-}
rm -rf "$work"
mkdir -p "$work/config-large/pajak" "$work/config-small/pajak" "$work/config-restore/pajak"
cp -r "$large" "$work/restored"
alias_file() { XDG_CONFIG_HOME=$2 "$tool" alias set ZR "$1" >/dev/null; }
alias_file "$large" "$work/config-large"
alias_file "$small" "$work/config-small"
alias_file "$work/restored" "$work/config-restore"
key=0000000000000002

now() { date +%s%N; }
# Runs "$@" once with stdout and stderr to files; prints its milliseconds.
timed() {
    local start end
    start=$(now)
    "$@" >"$work/out" 2>"$work/err" || { echo "failed: $* ($(head -c 300 "$work/err"))" >&2; exit 1; }
    end=$(now)
    echo $(( (end - start) / 1000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.1f", m / 1000}'; }
declare -A t
add() { t[$1]+="$2"$'\n'; }
floor_csv() { sqlite3 -csv "$large/tWajibPajak.db" 'SELECT * FROM "tWajibPajak" ORDER BY "NPWP"' >"$work/floor.csv" && sync "$work/floor.csv"; }
floor_cp() { rm -rf "$work/floorcp" && mkdir "$work/floorcp" && cp "$large"/*.db "$work/floorcp/" && sync -f "$work/floorcp"/*.db; }
each_tool() {
    local name=$1 bin=$2
    add "$name:history-large" "$(XDG_CONFIG_HOME=$work/config-large timed "$bin" history "$key")"
    add "$name:history-small" "$(XDG_CONFIG_HOME=$work/config-small timed "$bin" history "$key")"
    add "$name:export" "$(XDG_CONFIG_HOME=$work/config-large timed "$bin" export tWajibPajak "$work/export.csv")"
    rm -rf "$work/backup"
    add "$name:backup" "$(XDG_CONFIG_HOME=$work/config-large timed "$bin" backup "$work/backup")"
    add "$name:restore" "$(XDG_CONFIG_HOME=$work/config-restore timed "$bin" restore "$work/backup")"
    if [ -n "${FIND:-}" ]; then
        add "$name:find-large" "$(XDG_CONFIG_HOME=$work/config-large timed "$bin" find "Pajak 12")"
        add "$name:find-small" "$(XDG_CONFIG_HOME=$work/config-small timed "$bin" find "Pajak 12")"
    fi
}
for ((i = 0; i < runs; ++i)); do
    add floor-csv "$(timed floor_csv)"
    add floor-cp "$(timed floor_cp)"
    if [ -n "$against" ] && (( i % 2 )); then each_tool other "$against"; fi
    each_tool this "$tool"
    if [ -n "$against" ] && (( i % 2 == 0 )); then each_tool other "$against"; fi
done
m() { printf '%s' "${t[$1]}" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1e-9) }'; }
echo "upkeep: $(sqlite3 "$large/tWajibPajak.db" 'SELECT count(*) FROM "tWajibPajak"') taxpayers against" \
    "$(sqlite3 "$small/tWajibPajak.db" 'SELECT count(*) FROM "tWajibPajak"'), medians of $runs runs (ms)"
printf '%-10s %-34s %10s %10s %7s\n' build figure value baseline ratio
for name in this ${against:+other}; do
    printf '%-10s %-34s %10s %10s %7s\n' "$name" "history KEY, large / small" "$(m $name:history-large)" "$(m $name:history-small)" \
        "$(ratio "$(m $name:history-large)" "$(m $name:history-small)")"
    printf '%-10s %-34s %10s %10s %7s\n' "$name" "export CSV / sqlite3 -csv" "$(m $name:export)" "$(m floor-csv)" \
        "$(ratio "$(m $name:export)" "$(m floor-csv)")"
    printf '%-10s %-34s %10s %10s %7s\n' "$name" "backup / cp and sync" "$(m $name:backup)" "$(m floor-cp)" \
        "$(ratio "$(m $name:backup)" "$(m floor-cp)")"
    printf '%-10s %-34s %10s %10s %7s\n' "$name" "restore / cp and sync" "$(m $name:restore)" "$(m floor-cp)" \
        "$(ratio "$(m $name:restore)" "$(m floor-cp)")"
    if [ -n "${FIND:-}" ]; then
        printf '%-10s %-34s %10s %10s %7s\n' "$name" "find 'Pajak 12', large / small" "$(m $name:find-large)" "$(m $name:find-small)" \
            "$(ratio "$(m $name:find-large)" "$(m $name:find-small)")"
    fi
done
if [ -n "$against" ]; then
    for f in history-large export backup restore ${FIND:+find-large}; do
        printf '%-10s %-34s %10s %10s %7s\n' "this/other" "$f" "$(m this:$f)" "$(m other:$f)" "$(ratio "$(m this:$f)" "$(m other:$f)")"
    done
fi
