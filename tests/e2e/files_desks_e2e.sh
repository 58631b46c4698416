#!/usr/bin/env bash
# Two Pajak processes on one data location of table files, as two windows of one desk or two
# users of one machine. Desk A has the taxpayer list open; desk B adds a taxpayer, clicking
# into the amount box that holds its preset 0 and typing the amount; A's open list shows it
# without being touched. Then the sqlite3 shell stores a row and A's list shows that too.
# With E2E_SHOTS=DIR set, screenshots are kept there.
PAJAK=$1 PAJAK_DATA=$2
source "$(dirname "$0")/lib.sh"
start_x
"$PAJAK_DATA" init >/dev/null || fail "init failed"
db="$XDG_DATA_HOME/pajak/ZR/tWajibPajak.db"

# Waits until the window's picture differs from `before`.
wait_changed() {
    local win=$1 before=$2 what=$3
    for _ in $(seq 100); do
        [ "$(look "$win")" != "$before" ] && return 0
        sleep 0.1
    done
    shot failure-"$what"
    fail "desk A's open list did not change after $what"
}

# Desk A: the taxpayer list ("Data Master", "Data Wajib Pajak").
"$PAJAK" >"$E2E_TMP/a.log" 2>&1 &
PID_A=$!
main_a=$(wait_window "Aplikasi Laporan Wajib Pajak")
xdotool windowactivate --sync "$main_a"
sleep 0.3
keys F10 Down Down Return
list_a=$(wait_window "Data Wajib Pajak")
sleep 0.5
before=$(look "$list_a")

# Desk B: "Pengolahan Data Wajib Pajak", "Tambah"; the amount typed after a click into its box.
"$PAJAK" >"$E2E_TMP/b.log" 2>&1 &
PID_B=$!
main_b=$(other_window "Aplikasi Laporan Wajib Pajak" "$main_a")
xdotool windowactivate --sync "$main_b"
sleep 0.3
keys F10 Right Down Down Return
form5_b=$(wait_window "Pengelolaan Data Wajib Pajak")
press "$form5_b" 24 64
form9_b=$(active_window "Tambah Data Wajib Pajak")
xdotool type --delay 20 "0102030405060708"; keys Tab
xdotool type --delay 20 "Budi Santoso"
click_at "$form9_b" 276 138                # into "Jumlah Pajak", which holds its preset 0
xdotool type --delay 20 "150.000"
shot b-typed
press "$form9_b" 48 176                    # "Simpan"
box=$(wait_window "Pajak")
xdotool windowactivate --sync "$box" key Return
wait_gone "Pajak"
stored=$(sqlite3 "$db" 'SELECT * FROM tWajibPajak')
[ "$stored" = "0102030405060708|Budi Santoso|150000" ] || fail "desk B's taxpayer is not as typed: $stored"

# Desk A's open list shows it by itself, without a key pressed there.
wait_changed "$list_a" "$before" "desk B's store"
shot a-after-b

# Another program: the sqlite3 shell.
before=$(look "$list_a")
sqlite3 "$db" "INSERT INTO tWajibPajak VALUES ('0102030405060700', 'Ani', '5')" || fail "the shell's insert failed"
wait_changed "$list_a" "$before" "the shell's store"
shot a-after-shell

for pid in $PID_A $PID_B; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
echo "files desks e2e: passed"
