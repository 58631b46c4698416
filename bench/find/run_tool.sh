#!/usr/bin/env bash
# `pajak-data find TEXT` as a clerk runs it, the whole command timed (start, open, listing,
# exit), at a large and a small location, each named by the alias ZR in an XDG config
# directory of its own; interleaved, medians of RUNS (11). More builds after the first are
# timed in the same rounds, so that a build before a change compares in one run.
# Usage: bench/find/run_tool.sh LARGE_CONFIG SMALL_CONFIG [TEXT] BUILD_DIR [BUILD_DIR...]
set -euo pipefail
large=$1 small=$2 typed=${3:-Pajak 12}
shift 3
[ $# -gt 0 ] || { echo "usage: run_tool.sh LARGE_CONFIG SMALL_CONFIG TEXT BUILD_DIR [BUILD_DIR...]" >&2; exit 2; }
runs=${RUNS:-11}
declare -A times
for _ in $(seq "$runs"); do
    for build in "$@"; do
        for place in large small; do
            config=$large; [ "$place" = small ] && config=$small
            start=$(date +%s%N)
            XDG_CONFIG_HOME=$config "$build/bin/pajak-data" find "$typed" >/dev/null
            times[$build/$place]+="$(( ($(date +%s%N) - start) / 1000 )) "
        done
    done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "pajak-data find '$typed', medians of $runs runs (load average $(cut -d' ' -f1-3 /proc/loadavg))"
for build in "$@"; do
    l=$(echo "${times[$build/large]}" | median) s=$(echo "${times[$build/small]}" | median)
    awk -v b="$build" -v l="$l" -v s="$s" 'BEGIN { printf "%-40s large %8.1f ms  small %8.1f ms  ratio %5.2f\n", b, l / 1000, s / 1000, l / s }'
done
