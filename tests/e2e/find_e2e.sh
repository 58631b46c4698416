#!/usr/bin/env bash
# The real program under X, as a clerk at the counter: in "Pengolahan Data Wajib Pajak" a
# click on a row, Down twice: exactly one row is highlighted, and "&Edit" changes that record.
# Then Ctrl+F, a name typed, Enter to the next match: "&Edit" changes the match; Esc closes
# the bar. The table file is read with sqlite3. With E2E_SHOTS=DIR set, screenshots are kept.
PAJAK=$1 PAJAK_DATA=$2
source "$(dirname "$0")/lib.sh"
start_x
"$PAJAK_DATA" init >/dev/null
data="$XDG_DATA_HOME/pajak/ZR"
sql() { sqlite3 -separator '|' "$data/tWajibPajak.db" "$1"; }
sql "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
     INSERT INTO \"tWajibPajak\" SELECT printf('%016d', 2 * i), 'Wajib ' || i, i FROM n"

# The highlighted bands (in the first HEIGHT pixels, 116 by default) down the right of the "Jumlah Pajak" column of Form5's grid (at 120, 56 in
# the window), where the short amounts leave no text: the
# selection's colour is a strong blue, the cells' white or grey.
bands() {
    import -window "$1" png:- | convert - -crop 1x"${2:-116}"+375+58 +repage txt:- \
        | awk -F'[(,)]' 'NR > 1 { blue = ($5 > 150 && $3 < 120); if (blue && !was) n++; was = blue } END { print n + 0 }'
}

# "&Edit": a new amount for the record the dialog opened with; "Simpan", the message.
edit_amount() {
    press "$form5" 24 104
    local form8 box
    form8=$(active_window "Edit Data Wajib Pajak")
    click_at "$form8" 276 146
    keys ctrl+a
    xdotool type --delay 20 "$1"
    press "$form8" 48 184
    box=$(wait_window "Pajak")
    xdotool windowactivate --sync "$box" key Return
    wait_gone "Edit Data Wajib Pajak"
}

start_app
main=$(wait_window "Aplikasi Laporan Wajib Pajak")
click_menu "$main" 20
keys Right Down Return
form5=$(active_window "Pengelolaan Data Wajib Pajak")

click_at "$form5" 250 100                  # a cell of the second row
keys Down Down
shot grid-moved
[ "$(bands "$form5")" = 1 ] || fail "not exactly one highlighted row after a click and Down twice: $(bands "$form5")"
edit_amount 4242
[ "$(sql 'SELECT "NPWP" FROM "tWajibPajak" WHERE "Jumlah Pajak" = '"'4242'")" = 0000000000000008 ] \
    || fail "Edit did not change the highlighted record: $(sql 'SELECT * FROM "tWajibPajak" WHERE "Jumlah Pajak" = '"'4242'")"

# Ctrl+F: the bar over the grid's bottom rows; a name, Enter to the next match.
form5=$(active_window "Pengelolaan Data Wajib Pajak")
keys ctrl+f
xdotool type --delay 40 "wajib 25"
keys Return
sleep 0.5
shot find-bar
[ "$(bands "$form5" 72)" = 1 ] || fail "not exactly one highlighted row after a find: $(bands "$form5" 72)"
keys Escape
[ -n "$(xdotool search --onlyvisible --name '^Pengelolaan Data Wajib Pajak$')" ] || fail "Esc in the find bar closed the window"
edit_amount 5151
[ "$(sql 'SELECT "NPWP" FROM "tWajibPajak" WHERE "Jumlah Pajak" = '"'5151'")" = 0000000000000500 ] \
    || fail "Edit did not change the record found: $(sql 'SELECT * FROM "tWajibPajak" WHERE "Jumlah Pajak" = '"'5151'")"

form5=$(active_window "Pengelolaan Data Wajib Pajak")
press "$form5" 240 192                     # "&Keluar"
wait_gone "Pengelolaan Data Wajib Pajak"
kill "$APP_PID" 2>/dev/null || true
echo "find e2e: passed"
