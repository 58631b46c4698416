#!/usr/bin/env bash
# bench_history with a PostgreSQL server of the run's own that flushes its commits (fsync on),
# as an office's server does. Usage: bench/history/run.sh [BUILD_DIR] [N] [M]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
work=$(mktemp -d "${TMPDIR:-/tmp}/pajak-history-XXXXXX")
chmod 755 "$work"  # the server may run as another user
source "$here/../../tests/support/pg_cluster.sh"
export PG_FSYNC=on
trap 'pg_cleanup; rm -rf "$work"' EXIT
pg_start "$work/pg" >/dev/null
cd "$work"
"$build/bin/bench_history" "${2:-100000}" --big "${3:-10000000}" --server "$PG_URI"
