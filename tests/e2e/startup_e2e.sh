#!/usr/bin/env bash
# The real program under X: it starts on a fresh data location, ends through "Keluar",
# "Ya", "Ya" or its close box with status 0 and writes nothing, and a missing table file
# shows the start-up error box and ends with status 1. The program runs without core dumps.
PAJAK=$1 PAJAK_DATA=$2
source "$(dirname "$0")/lib.sh"
start_x
"$PAJAK_DATA" init >/dev/null
data="$XDG_DATA_HOME/pajak/ZR"
before=$(md5sum "$data"/*.db)

# "Keluar", then "Ya", then "Ya" in the confirmation.
start_app
main=$(wait_window "Aplikasi Laporan Wajib Pajak")
check_no_core_dumps
click_menu "$main" 20          # "Data Master"
keys Right Right Right         # over to "Keluar", its first item "Ya" highlighted
keys Return
confirm=$(wait_active_other "$main")  # the confirmation, a window without a title
xdotool windowactivate --sync "$confirm" key Return  # the focus lies on "Ya"
app_status
[ "$STATUS" = 0 ] || fail "Keluar, Ya, Ya ended with status $STATUS"
[ "$(md5sum "$data"/*.db)" = "$before" ] || fail "the table files changed"

# The keyboard alone: F10, or Alt pressed and released, puts the focus on the menu bar;
# arrows move, Enter opens, Esc leaves (the next F10 enters the bar afresh).
start_app
main=$(wait_window "Aplikasi Laporan Wajib Pajak")
xdotool windowactivate --sync "$main"
keys F10 Down Return
wait_window "Data User" >/dev/null
shot keys-data-user
keys Escape
wait_gone "Data User"
xdotool windowactivate --sync "$main"
keys alt Down Down
shot keys-data-master-open
keys Return
wait_window "Data Wajib Pajak" >/dev/null
keys Escape
wait_gone "Data Wajib Pajak"
xdotool windowactivate --sync "$main"
keys alt Right Down Down Return
wait_window "Pengelolaan Data Wajib Pajak" >/dev/null
xdotool key --clearmodifiers alt+F4
wait_gone "Pengelolaan Data Wajib Pajak"
xdotool windowactivate --sync "$main"
keys F10 Left Left Down Return          # Left wraps round: "Laporan", "Laporan Tambah Wajib Pajak"
wait_window "Laporan Tambah Data Wajib Pajak" >/dev/null
keys Escape
wait_gone "Laporan Tambah Data Wajib Pajak"
xdotool windowactivate --sync "$main"
keys F10 Escape F10 Left Down Return   # Esc left the bar; Left wraps round to "Keluar", "Ya"
confirm=$(wait_active_other "$main")
xdotool windowactivate --sync "$confirm" key Return
app_status
[ "$STATUS" = 0 ] || fail "Keluar, Ya, Ya by keys ended with status $STATUS"

# The main window's close box (Alt+F4 through the window manager) ends at once.
start_app
main=$(wait_window "Aplikasi Laporan Wajib Pajak")
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
app_status
[ "$STATUS" = 0 ] || fail "closing the main window ended with status $STATUS"

# What a killed data tool command left behind (its private directory, a table file it was
# writing beside the location's) is gone by the time the main window shows.
sh -c 'exit 0' &
dead=$!
wait "$dead"
export TMPDIR="$E2E_TMP/tmp"
mkdir -p "$TMPDIR/pajak-data-$dead-AbC123"
touch "$data/.tWajibPajak.db.part-$dead"
start_app
main=$(wait_window "Aplikasi Laporan Wajib Pajak")
[ -e "$TMPDIR/pajak-data-$dead-AbC123" ] && fail "the private directory of an ended command was left"
[ -e "$data/.tWajibPajak.db.part-$dead" ] && fail "the file an ended command wrote beside was left"
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
app_status
unset TMPDIR

# A missing table file: the start-up error box, no main window, then status 1.
rm "$data/tWajibPajak.db"
start_app
box=$(wait_window "Application Error")
xdotool search --onlyvisible --name "^Aplikasi Laporan Wajib Pajak$" >/dev/null 2>&1 \
    && fail "the main window was shown"
xdotool windowactivate --sync "$box" key Return
app_status
[ "$STATUS" = 1 ] || fail "a failed start-up ended with status $STATUS"
echo "startup e2e: 5 passed, 0 failed"
