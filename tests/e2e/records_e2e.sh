#!/usr/bin/env bash
# The real program under X: a taxpayer is added (texts cut to the field widths) and edited
# through "Pengolahan Data Wajib Pajak", a duplicate NPWP is refused and abandoned, "&Display"
# lists the stored record, and a user is added with a hashed password; the table files are
# then read with sqlite3. With E2E_SHOTS=DIR set, a screenshot of every window is kept there.
PAJAK=$1 PAJAK_DATA=$2
source "$(dirname "$0")/lib.sh"
start_x
"$PAJAK_DATA" init >/dev/null
data="$XDG_DATA_HOME/pajak/ZR"
SHOTS=${E2E_SHOTS:-}
[ -n "$SHOTS" ] && mkdir -p "$SHOTS"
shot() { [ -n "$SHOTS" ] && import -window root "$SHOTS/$1.png"; true; }
SHOT_ON_FAIL=${SHOTS:+$SHOTS/failure.png}

# Clicks the middle of a 75 x 25 button whose top-left corner is at x, y in the window.
press() { click_at "$1" $(($2 + 37)) $(($3 + 12)); }
# Waits until no visible window has this title.
wait_gone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "window '$1' still open"
}
sql() { sqlite3 -separator '|' "$data/$1" "$2"; }
# Waits for the window with this title and until it is the active one, so that keys reach it.
active_window() {
    local id
    id=$(wait_window "$1")
    for _ in $(seq 50); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ] && break
        sleep 0.1
    done
    sleep 0.2
    echo "$id"
}

start_app
main=$(wait_window "Aplikasi Laporan Wajib Pajak")
shot main

# "Pengolahan Data", then "Pengolahan Data Wajib Pajak".
click_menu "$main" 20
keys Right Down Return
form5=$(wait_window "Pengelolaan Data Wajib Pajak")
shot form5-empty

# "&Tambah": NPWP, name and amount longer than their fields.
press "$form5" 24 64
form9=$(active_window "Tambah Data Wajib Pajak")
shot form9
xdotool type --delay 20 "123456789012345678"; keys Tab
xdotool type --delay 20 "Budi Santoso Wijaya!"; keys Tab ctrl+a
xdotool type --delay 20 "123456789"
shot form9-typed
press "$form9" 48 176                      # "Simpan"
box=$(wait_window "Pajak")
shot saved-message
xdotool windowactivate --sync "$box" key Return
wait_gone "Pajak"
sleep 0.5
shot form5-added
[ "$(sql tWajibPajak.db 'SELECT * FROM "tWajibPajak"')" = "1234567890123456|Budi Santoso Wi|1234567" ] \
    || fail "the added taxpayer was not stored as cut: $(sql tWajibPajak.db 'SELECT * FROM "tWajibPajak"')"

# "&Edit": the dialog holds the stored texts, the focus on "Simpan"; a new name and amount.
press "$form5" 24 104
form8=$(active_window "Edit Data Wajib Pajak")
shot form8
click_at "$form8" 276 114                  # into "Nama Wajib Pajak"
keys ctrl+a
xdotool type --delay 20 "Budi Wijaya"
click_at "$form8" 276 146                  # into "Jumlah Pajak"
keys ctrl+a
xdotool type --delay 20 "99000"
press "$form8" 48 184                      # "Simpan"
box=$(wait_window "Pajak")
xdotool windowactivate --sync "$box" key Return
wait_gone "Pajak"
[ "$(sql tWajibPajak.db 'SELECT * FROM "tWajibPajak"')" = "1234567890123456|Budi Wijaya|99000" ] \
    || fail "the edit was not stored: $(sql tWajibPajak.db 'SELECT * FROM "tWajibPajak"')"

# The same NPWP again: the error box, then the dialog back with the typed texts; "Keluar".
# The dialog keeps its focus between showings (on "Simpan", pressed last), so the NPWP box
# is clicked first.
press "$form5" 24 64
form9=$(active_window "Tambah Data Wajib Pajak")
click_at "$form9" 276 74
xdotool type --delay 20 "1234567890123456"; keys Tab
xdotool type --delay 20 "Kembar"
press "$form9" 48 176
box=$(wait_window "Pajak")
shot duplicate-error
xdotool windowactivate --sync "$box" key Return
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

# "Pengolahan Data User": a user with a password, then the edit dialog.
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
box=$(wait_window "Pajak")
xdotool windowactivate --sync "$box" key Return
wait_gone "Pajak"
sleep 0.5
shot form4-added
press "$form4" 24 104
form7=$(active_window "Edit Data User")
shot form7
press "$form7" 216 168                     # "Keluar"
wait_gone "Edit Data User"
press "$form4" 216 200
wait_gone "Pengelolaan Data User"
row=$(sql tUser.db 'SELECT "Nama", "Username", substr("Password", 1, 9) FROM "tUser"')
[ "$row" = 'Ani Nurhayati|ani|$argon2id' ] || fail "the user was not stored with a hashed password: $row"

xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
app_status
[ "$STATUS" = 0 ] || fail "the program ended with status $STATUS"
echo "records e2e: passed"
