#!/usr/bin/env bash
# Two desks on one server: two Pajak processes with alias ZR on the test's own PostgreSQL
# server. Desk A has the taxpayer list open; desk B adds a taxpayer, and A's open list shows
# it without being touched. Then A adds the same NPWP and gets the key violation, the dialog
# back, and nothing stored twice. Last, the server restarts under both, desk B's store while
# it is down fails with an error box and the dialog back, and after the restart the same
# "Simpan" stores it. With E2E_SHOTS=DIR set, screenshots are kept there.
PAJAK=$1 PAJAK_DATA=$2
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../support/pg_cluster.sh"
trap 'pg_cleanup; cleanup' EXIT
pg_start || fail "the test server did not start"
start_x
"$PAJAK_DATA" init "$PG_URI" >/dev/null || fail "init on the server failed"
sql() { pg_psql "$1"; }

# The checksum of a window once it is drawn (more than one colour) and what it shows has
# stopped changing (the same twice in a row).
settled_look() {
    local last="" now colours
    for _ in $(seq 100); do
        now=$(look "$1")
        colours=$(import -window "$1" png:- 2>/dev/null | identify -format %k - 2>/dev/null) || colours=0
        [ "$now" = "$last" ] && [ "${colours:-0}" -gt 1 ] && { echo "$now"; return 0; }
        last=$now
        sleep 0.1
    done
    fail "window $1 was not drawn, or kept changing"
}

# Desk A: the taxpayer list ("Data Master", "Data Wajib Pajak").
"$PAJAK" >"$E2E_TMP/a.log" 2>&1 &
PID_A=$!
main_a=$(wait_window "Aplikasi Laporan Wajib Pajak")
click_menu "$main_a" 20
keys Right Left Down Return
list_a=$(wait_window "Data Wajib Pajak")
# Away from where desk B's windows come, so that none of them covers it when it is looked at.
xdotool windowmove --sync "$list_a" 0 0
shot a-list-empty

# Desk B: "Pengolahan Data Wajib Pajak", "Tambah".
"$PAJAK" >"$E2E_TMP/b.log" 2>&1 &
PID_B=$!
main_b=$(other_window "Aplikasi Laporan Wajib Pajak" "$main_a")
xdotool windowactivate --sync "$main_b"
# Desk A's list as it stands once desk B has the focus: a list that loses the focus may be
# drawn in other colours, which must not pass for desk B's store arriving.
before=$(settled_look "$list_a")
xdotool windowactivate --sync "$main_b"
sleep 0.3
click_menu "$main_b" 20
keys Right Down Return
form5_b=$(wait_window "Pengelolaan Data Wajib Pajak")
press "$form5_b" 24 64
form9_b=$(active_window "Tambah Data Wajib Pajak")
xdotool type --delay 20 "0102030405060708"; keys Tab
xdotool type --delay 20 "Budi Santoso"; keys Tab ctrl+a
xdotool type --delay 20 "150000"
press "$form9_b" 48 176                    # "Simpan"
box=$(wait_window "Pajak")
xdotool windowactivate --sync "$box" key Return
wait_gone "Pajak"
[ "$(sql 'SELECT * FROM "tWajibPajak"')" = "0102030405060708|Budi Santoso|150000" ] \
    || fail "desk B's taxpayer was not stored: $(sql 'SELECT * FROM "tWajibPajak"')"

# Desk A's open list shows it by itself, without a refresh asked for.
changed=""
for _ in $(seq 100); do
    [ "$(look "$list_a")" != "$before" ] && { changed=1; break; }
    sleep 0.1
done
shot a-list-after-b
[ -n "$changed" ] || fail "desk A's open list did not change after desk B's store"

# Desk A: the same NPWP is refused with the key violation; the dialog comes back.
press "$list_a" 112 232                    # the list's "&Keluar"
wait_gone "Data Wajib Pajak"
xdotool windowactivate --sync "$main_a"     # both main windows stand at one place
sleep 0.3
click_menu "$main_a" 20
keys Right Down Return
form5_a=$(other_window "Pengelolaan Data Wajib Pajak" "$form5_b")
press "$form5_a" 24 64
form9_a=$(active_window "Tambah Data Wajib Pajak")
xdotool type --delay 20 "0102030405060708"; keys Tab
xdotool type --delay 20 "Kembar"
press "$form9_a" 48 176
box=$(wait_window "Pajak")
shot a-key-violation
xdotool windowactivate --sync "$box" key Return
form9_a=$(active_window "Tambah Data Wajib Pajak")
[ "$(sql 'SELECT count(*) FROM "tWajibPajak"')" = 1 ] || fail "the same NPWP was stored twice"
press "$form9_a" 272 176                   # "Keluar"
wait_gone "Tambah Data Wajib Pajak"

# The server goes away under desk B's open dialog: "Simpan" fails with the error box and
# the dialog comes back with what was typed; once the server is back, "Simpan" stores.
press "$form5_b" 24 64
form9_b=$(active_window "Tambah Data Wajib Pajak")
click_at "$form9_b" 276 74
keys ctrl+a
xdotool type --delay 20 "0102030405060709"; keys Tab ctrl+a
xdotool type --delay 20 "Cici"
pg_stop
press "$form9_b" 48 176
box=$(wait_window "Pajak")
shot b-server-down
xdotool windowactivate --sync "$box" key Return
form9_b=$(active_window "Tambah Data Wajib Pajak")
pg_start || fail "the test server did not start again"
[ "$(sql 'SELECT count(*) FROM "tWajibPajak"')" = 1 ] || fail "a record was stored while the server was down"
press "$form9_b" 48 176
box=$(wait_window "Pajak")
xdotool windowactivate --sync "$box" key Return
wait_gone "Pajak"
[ "$(sql 'SELECT "NPWP", "Nama Wajib Pajak" FROM "tWajibPajak" ORDER BY 1')" = $'0102030405060708|Budi Santoso\n0102030405060709|Cici' ] \
    || fail "the store after the restart is not as typed: $(sql 'SELECT * FROM "tWajibPajak"')"

for pid in $PID_A $PID_B; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
echo "desks e2e: passed"
