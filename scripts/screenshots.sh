#!/usr/bin/env bash
# Makes the pictures of the user guide (docs/gambar/*.png) from the real program: a private X
# display with openbox, a sample location made with pajak-data from the old program's sample
# tables, the windows opened with the keys a clerk presses (xdotool) and each one taken off the
# screen with ImageMagick's `import`. The same sources give the same pictures: a fixed screen,
# the designed window places, fixed records, and a clock held at one moment (faketime) for the
# times the record history shows. Look at every picture before committing it.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build, configured with the tests)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
out=$root/docs/gambar
cmake --build "$build" -j 4 --target Pajak pajak-data sample_old_tables >/dev/null

PAJAK_DATA=$build/bin/pajak-data
PAJAK=""
source "$root/tests/e2e/lib.sh"
export TZ=Asia/Jakarta LC_ALL= LANG=C.UTF-8
# The moment every record history entry of the pictures is written at; the event loop's own
# timers keep the real monotonic clock.
at() { FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f '2027-01-04 09:15:00' "$@"; }
PAJAK=$E2E_TMP/Pajak
printf '#!/bin/sh\nFAKETIME_DONT_FAKE_MONOTONIC=1 exec faketime -f "2027-01-04 09:15:00" "%s" "$@"\n' "$build/bin/Pajak" >"$PAJAK"
chmod +x "$PAJAK"

at "$PAJAK_DATA" init >/dev/null
"$build/bin/sample_old_tables" "$E2E_TMP/lama"
at "$PAJAK_DATA" import "$E2E_TMP/lama" >/dev/null
"$PAJAK_DATA" letterhead set line4 "KANTOR PELAYANAN PAJAK PRATAMA JAKARTA SETIABUDI SATU" >/dev/null
"$PAJAK_DATA" letterhead set head "Dra. Sri Wahyuningsih, M.Ak." >/dev/null

mkdir -p "$out"
# Takes window `win` with its frame off the screen into docs/gambar/NAME.png, at most 640
# pixels wide (the help window's width), without the time stamps PNG files otherwise carry.
snap() {
    local name=$1 win=$2 geometry
    # Painting follows the last key; nothing tells from outside when it is done.
    sleep 0.6
    # The window with the frame openbox draws around it (_NET_FRAME_EXTENTS: left, right, top, bottom).
    local extents
    extents=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$extents" ] || extents=0,0,0,0
    geometry=$(xwininfo -id "$win" | awk -v e="$extents" '
        BEGIN {split(e, f, ",")}
        /Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
        /^  Width:/ {w = $2} /^  Height:/ {h = $2}
        END {printf "%dx%d+%d+%d", w + f[1] + f[2], h + f[3] + f[4], x - f[1], y - f[3]}')
    import -window root -crop "$geometry" +repage "$E2E_TMP/shot.png"
    convert "$E2E_TMP/shot.png" -resize '640x>' -strip -define png:exclude-chunks=date,time "$out/$name.png"
    echo "docs/gambar/$name.png ($geometry)"
}
# Opens a menu with the keys: F10, then the given arrows.
menu() { keys F10; keys "$@"; }
type_text() { xdotool type --delay 30 "$1"; sleep 0.2; }
# A window that has just become active takes its first keys only once its focus is placed.
window() {
    local id
    id=$(active_window "$1")
    xdotool windowactivate --sync "$id" 2>/dev/null || true
    sleep 0.5
    echo "$id"
}

# Signed in, so that the history names the clerk, not whoever runs this script.
"$PAJAK_DATA" signin admin add budi >/dev/null  # an admin: the user windows add and change users
"$PAJAK_DATA" signin on >/dev/null
start_x
start_app
masuk=$(window "Masuk")
type_text "budi"; keys Tab
type_text "rahasia1"; keys Tab
snap masuk "$masuk"
keys Return
main=$(window "Aplikasi Laporan Wajib Pajak — budi")

# The main window with "Pengolahan Data" open.
menu Right Down
snap utama "$main"
keys Escape Escape

# Data Wajib Pajak and its find bar; Data User.
menu Down Down Return
form3=$(window "Data Wajib Pajak")
snap data-wajib-pajak "$form3"
keys ctrl+f
type_text "sehat"                         # its match, "APOTEK SEHAT", fits its column whole
snap cari "$form3"
keys Escape Escape
wait_gone "Data Wajib Pajak"
menu Down Return
form2=$(window "Data User")
snap data-user "$form2"
keys Escape
wait_gone "Data User"

# Pengelolaan Data Wajib Pajak; a refused NPWP; a new taxpayer; a change of it; its history.
menu Right Down Down Return
form5=$(window "Pengelolaan Data Wajib Pajak")
snap pengelolaan-wajib-pajak "$form5"
keys alt+t
form9=$(window "Tambah Data Wajib Pajak")
type_text "12.345.678"; keys Tab
type_text "PT CAHAYA TIMUR"; keys Tab
type_text "2.750.000"; keys Tab Return
box=$(window "Pajak")
snap pesan-npwp "$box"
keys Return
wait_gone "Pajak"
form9=$(window "Tambah Data Wajib Pajak")
type_text "12.345.678.9-012.000"; keys Tab Tab Tab
snap tambah-wajib-pajak "$form9"
keys Return
box=$(window "Pajak")
keys Return
wait_gone "Tambah Data Wajib Pajak"
form5=$(window "Pengelolaan Data Wajib Pajak")
press "$form5" 24 104                      # "&Edit"
form8=$(window "Edit Data Wajib Pajak")
click_at "$form8" 276 146                  # into "Jumlah Pajak"
keys ctrl+a
type_text "3.000.000"; keys Tab
snap edit-wajib-pajak "$form8"
press "$form8" 48 184                      # "Simpan"
box=$(window "Pajak")
keys Return
wait_gone "Edit Data Wajib Pajak"
form5=$(window "Pengelolaan Data Wajib Pajak")
keys ctrl+h
riwayat=$(window "Riwayat")
snap riwayat "$riwayat"
keys Escape
wait_gone "Riwayat"
form5=$(window "Pengelolaan Data Wajib Pajak")
keys Escape
wait_gone "Pengelolaan Data Wajib Pajak"

# Pengelolaan Data User, its add and edit dialogs, left without storing.
menu Right Down Return
form4=$(window "Pengelolaan Data User")
snap pengelolaan-user "$form4"
keys alt+t
form6=$(window "Tambah Data User")
type_text "Dewi Lestari"; keys Tab
type_text "dewi"; keys Tab
type_text "melati7"; keys Tab
snap tambah-user "$form6"
keys Escape
wait_gone "Tambah Data User"
form4=$(window "Pengelolaan Data User")
press "$form4" 24 104                      # "&Edit"
form7=$(window "Edit Data User")
keys Tab Tab Tab                           # onto "Simpan": no caret blinking in the picture
snap edit-user "$form7"
keys Escape
wait_gone "Edit Data User"
form4=$(window "Pengelolaan Data User")
keys Escape
wait_gone "Pengelolaan Data User"

# The report window, and the preview its "Cetak" opens.
menu Right Right Down Return
form11=$(window "Laporan Tambah Data Wajib Pajak")
snap laporan "$form11"
press "$form11" 48 16                      # "Cetak"
preview=$(wait_active_other "$form11")
snap pratinjau "$preview"
keys Escape
form11=$(window "Laporan Tambah Data Wajib Pajak")
keys Escape
wait_gone "Laporan Tambah Data Wajib Pajak"

# "Keluar", "Ya": the confirmation, whose "Ya" ends the program.
menu Left Down Return
confirm=$(wait_active_other "$main")
snap keluar "$confirm"
keys Return
app_status
[ "$STATUS" = 0 ] || fail "the program ended with status $STATUS"

echo "pictures made in docs/gambar: look at each before committing"
