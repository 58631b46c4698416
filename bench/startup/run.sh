#!/usr/bin/env bash
# Runs the start-up benchmarks: makes a data location with 1,000,000 taxpayers and 1,000
# users and an empty one, starts a private X server (no window manager, so that the main
# window maps straight onto the root), and prints the figures.
# Usage: bench/startup/run.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(realpath -m "${2:-$build/bench-startup}")
bin="$build/bin"
mkdir -p "$work"

make_location() {  # NAME TAXPAYERS USERS
    local home="$work/$1"
    if [ ! -d "$home/ZR" ]; then
        mkdir -p "$home"
        XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$bin/pajak-data" init "$home/ZR" >/dev/null
        if [ "$2" -gt 0 ]; then
            rm "$home/ZR/"*.db
            XDG_CONFIG_HOME="$home/config" "$bin/pajak-gen" "$home/ZR" "$2" >/dev/null
            # pajak-gen makes as many users as taxpayers; keep the first $3.
            sqlite3 "$home/ZR/tUser.db" "DELETE FROM tUser WHERE rowid > $3; VACUUM;"
        fi
    fi
    echo "$home/config"
}

large=$(make_location large 1000000 1000)
empty=$(make_location empty 0 0)

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
read -r -t 10 n <&"$fd"
export DISPLAY=":$n"
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME

"$bin/bench_startup" "$bin/Pajak" "$bin/minimal_window" "$large" "$empty" "${RUNS:-15}"
"$bin/bench_form3_open" "$large" "$empty" "${RUNS:-7}"
"$bin/bench_lists" "$large" "$empty" "${RUNS:-5}"
