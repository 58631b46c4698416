#!/usr/bin/env bash
# The real program under X, driven as a clerk: a taxpayer is added through "Pengolahan Data
# Wajib Pajak" (texts longer than their fields refused, then corrected), edited while another
# program changes the same record, a duplicate NPWP typed at once into the dialog's second
# showing is refused and abandoned, "&Display" lists the stored record; a user is added with
# a hashed password and its password changed through the edit dialog; the exit confirmation
# has an empty title and starts on "Ya" at each showing. The table files are read with
# sqlite3. With E2E_SHOTS=DIR set, a screenshot of every window is kept there.
PAJAK=$1 PAJAK_DATA=$2
source "$(dirname "$0")/lib.sh"
start_x
"$PAJAK_DATA" init >/dev/null
data="$XDG_DATA_HOME/pajak/ZR"

sql() { sqlite3 -separator '|' "$data/$1" "$2"; }

start_app
main=$(wait_window "Aplikasi Laporan Wajib Pajak")
shot main

# "Pengolahan Data", then "Pengolahan Data Wajib Pajak".
click_menu "$main" 20
keys Right Down Return
form5=$(wait_window "Pengelolaan Data Wajib Pajak")
shot form5-empty

# Closes the message box the program shows (its caption is the program's title) with Enter.
answer_box() {
    local box
    box=$(wait_window "Pajak")
    [ -n "${1:-}" ] && shot "$1"
    xdotool windowactivate --sync "$box" key Return
    wait_gone "Pajak"
}

# "&Tambah": an NPWP with a letter in it, then an amount ten times too large. Each is refused
# with a message naming the field and its rule; the dialog comes back as typed with the focus
# on that box and its text selected, so that the keys typed next replace it. Nothing is stored
# until both pass; the NPWP in its printed form and the amount with its thousands dots are
# stored as their digits.
press "$form5" 24 64
form9=$(active_window "Tambah Data Wajib Pajak")
shot form9
xdotool type --delay 20 "01.234.567.8-90X.000"; keys Tab
xdotool type --delay 20 "Budi Santoso"; keys Tab ctrl+a
xdotool type --delay 20 "12500000"
shot form9-typed
press "$form9" 48 176                      # "Simpan"
answer_box refused-npwp
[ "$(sql tWajibPajak.db 'SELECT count(*) FROM "tWajibPajak"')" = 0 ] || fail "an NPWP with a letter was stored"
form9=$(active_window "Tambah Data Wajib Pajak")
shot form9-npwp-again
xdotool type --delay 20 "01.234.567.8-901.000"
press "$form9" 48 176
answer_box refused-amount
[ "$(sql tWajibPajak.db 'SELECT count(*) FROM "tWajibPajak"')" = 0 ] || fail "an amount of eight digits was stored"
form9=$(active_window "Tambah Data Wajib Pajak")
xdotool type --delay 20 "1.250.000"
press "$form9" 48 176
answer_box saved-message
wait_gone "Tambah Data Wajib Pajak"
shot form5-added
[ "$(sql tWajibPajak.db 'SELECT * FROM "tWajibPajak"')" = "012345678901000|Budi Santoso|1250000" ] \
    || fail "the added taxpayer was not stored as its digits: $(sql tWajibPajak.db 'SELECT * FROM "tWajibPajak"')"

# "&Edit" while another program changes the same record: the store is refused, the dialog
# comes back, the other program's change stays. A new "&Edit" starts from it.
press "$form5" 24 104
form8=$(active_window "Edit Data Wajib Pajak")
shot form8
sql tWajibPajak.db "UPDATE \"tWajibPajak\" SET \"Nama Wajib Pajak\" = 'Budi Lain' WHERE \"NPWP\" = '012345678901000'"
click_at "$form8" 276 146                  # into "Jumlah Pajak"
keys ctrl+a
xdotool type --delay 20 "99000"
press "$form8" 48 184                      # "Simpan"
answer_box changed-elsewhere
form8=$(active_window "Edit Data Wajib Pajak")
press "$form8" 256 184                     # "Keluar"
wait_gone "Edit Data Wajib Pajak"
[ "$(sql tWajibPajak.db 'SELECT * FROM "tWajibPajak"')" = "012345678901000|Budi Lain|1250000" ] \
    || fail "another program's change was undone: $(sql tWajibPajak.db 'SELECT * FROM "tWajibPajak"')"
press "$form5" 24 104
form8=$(active_window "Edit Data Wajib Pajak")
click_at "$form8" 276 146
keys ctrl+a
xdotool type --delay 20 "99000"
press "$form8" 48 184
answer_box
[ "$(sql tWajibPajak.db 'SELECT * FROM "tWajibPajak"')" = "012345678901000|Budi Lain|99000" ] \
    || fail "the edit was not stored over the record as stored now: $(sql tWajibPajak.db 'SELECT * FROM "tWajibPajak"')"

# The same NPWP again, typed at once: the second showing starts in the NPWP box. The error
# box, then the dialog back with the typed texts; "Keluar".
press "$form5" 24 64
form9=$(active_window "Tambah Data Wajib Pajak")
xdotool type --delay 20 "012345678901000"; keys Tab
xdotool type --delay 20 "Kembar"
press "$form9" 48 176
answer_box duplicate-error
form9=$(active_window "Tambah Data Wajib Pajak")
shot form9-again
press "$form9" 272 176                     # "Keluar"
wait_gone "Tambah Data Wajib Pajak"
[ "$(sql tWajibPajak.db 'SELECT count(*) FROM "tWajibPajak"')" = 1 ] || fail "the refused taxpayer was stored"

# "&Display": the list above, with the stored record; its "&Keluar" returns here.
press "$form5" 24 144
form3=$(wait_window "Data Wajib Pajak")
shot form3-display
press "$form3" 112 232
wait_gone "Data Wajib Pajak"
press "$form5" 240 192                     # "&Keluar"
wait_gone "Pengelolaan Data Wajib Pajak"

# "Pengolahan Data User": a user with a password, then the edit dialog: its password box is
# empty; left so it keeps the password, a click into it, End and keys give the new one.
click_menu "$main" 20
keys Right Return
form4=$(wait_window "Pengelolaan Data User")
shot form4
press "$form4" 24 64
form6=$(active_window "Tambah Data User")
xdotool type --delay 20 "Ani Nurhayati"; keys Tab
xdotool type --delay 20 "ani"; keys Tab
xdotool type --delay 20 "rahasia"
shot form6
press "$form6" 24 168
answer_box
wait_gone "Tambah Data User"
shot form4-added
row=$(sql tUser.db 'SELECT "Nama", "Username", substr("Password", 1, 10) FROM "tUser"')
[ "$row" = 'Ani Nurhayati|ani|$argon2id$' ] || fail "the user was not stored with a hashed password: $row"
password_is() { echo -n "$1" | "$PAJAK_DATA" check-password ani >/dev/null 2>&1; }

press "$form4" 24 104
form7=$(active_window "Edit Data User")
press "$form7" 24 168                      # "Simpan", the password box untouched
answer_box
password_is rahasia || fail "an untouched password box changed the password"

press "$form4" 24 104
form7=$(active_window "Edit Data User")
shot form7
click_at "$form7" 220 130                  # into "Password"
keys End
xdotool type --delay 20 "baru123"
shot form7-typed
press "$form7" 24 168
answer_box
password_is baru123 || fail "the typed password was not stored as the new one"
password_is rahasia && fail "the old password still matches"
press "$form4" 216 200
wait_gone "Pengelolaan Data User"

# "Keluar", "Ya": the exit confirmation has an empty title. "Tidak" the first time; the
# second showing starts on "Ya" again, so Enter ends the program.
exit_confirmation() {
    click_menu "$main" 20
    keys Right Right Right Return
    local id=""
    for _ in $(seq 300); do
        id=$(xdotool getactivewindow 2>/dev/null) || true
        [ -n "$id" ] && [ "$id" != "$main" ] && break
        id=""
        sleep 0.1
    done
    [ -n "$id" ] || fail "the exit confirmation did not appear"
    echo "$id"
}
form10=$(exit_confirmation)
shot form10
names=$(xprop -id "$form10" WM_NAME _NET_WM_NAME)
# Both names set and empty (xprop prints nothing, or "", after the "=").
[ "$(echo "$names" | grep -c -E '^(WM_NAME\(STRING\)|_NET_WM_NAME\(UTF8_STRING\)) = (""|)$')" = 2 ] \
    || fail "the exit confirmation has a title: $names"
press "$form10" 208 96                     # "Tidak"
for _ in $(seq 50); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ] && break; sleep 0.1; done
form10=$(exit_confirmation)
xdotool key Return
app_status
[ "$STATUS" = 0 ] || fail "the program ended with status $STATUS"
echo "records e2e: passed"
