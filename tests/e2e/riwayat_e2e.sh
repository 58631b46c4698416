#!/usr/bin/env bash
# The real program under X: in "Pengelolaan Data Wajib Pajak" "&Edit" changes a record's
# amount, and Ctrl+H opens "Riwayat" with its history, newest first; Esc closes it and the
# management window is as it was. The history is read with sqlite3 too. With E2E_SHOTS=DIR
# set, screenshots are kept.
PAJAK=$1 PAJAK_DATA=$2
source "$(dirname "$0")/lib.sh"
start_x
"$PAJAK_DATA" init >/dev/null
data="$XDG_DATA_HOME/pajak/ZR"
sql() { sqlite3 -separator '|' "$data/tWajibPajak.db" "$1"; }
sql "INSERT INTO \"tWajibPajak\" VALUES ('0000000000000002', 'Ana', '1'), ('0000000000000004', 'Budi', '2')"

start_app
main=$(wait_window "Aplikasi Laporan Wajib Pajak")
click_menu "$main" 20
keys Right Down Return
form5=$(active_window "Pengelolaan Data Wajib Pajak")

# "&Edit" on the first record: a new amount, "Simpan", the message.
press "$form5" 24 104
form8=$(active_window "Edit Data Wajib Pajak")
click_at "$form8" 276 146
keys ctrl+a
xdotool type --delay 20 "4242"
press "$form8" 48 184
box=$(wait_window "Pajak")
xdotool windowactivate --sync "$box" key Return
wait_gone "Edit Data Wajib Pajak"
[ "$(sql "SELECT count(*) FROM pajak_history WHERE key = '0000000000000002' AND kind = 'U' AND hash IS NOT NULL")" = 1 ] \
    || fail "the edit left no sealed history entry: $(sql 'SELECT * FROM pajak_history')"
[ "$(sql "SELECT who FROM pajak_history WHERE kind = 'U'")" = "$(id -un)" ] || fail "the entry names not the login name"

form5=$(active_window "Pengelolaan Data Wajib Pajak")
keys ctrl+h
riwayat=$(wait_window "Riwayat")
shot riwayat
keys Escape
wait_gone "Riwayat"
[ -n "$(xdotool search --onlyvisible --name '^Pengelolaan Data Wajib Pajak$')" ] || fail "closing Riwayat closed the window"
check_no_core_dumps
