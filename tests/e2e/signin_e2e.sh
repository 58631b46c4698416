#!/usr/bin/env bash
# The real program under X with sign-in turned on: the dialog "Masuk" comes before the main
# window; a wrong password keeps it there, the right one opens the main window titled with the
# user; "Keluar" and the dialog's close box end the program with status 0 and no main window.
PAJAK=$1 PAJAK_DATA=$2
source "$(dirname "$0")/lib.sh"
start_x
"$PAJAK_DATA" init >/dev/null
data="$XDG_DATA_HOME/pajak/ZR"

# An argon2id hash as the program writes one, made with the same library.
hash=$(python3 - <<'PY'
import ctypes
s = ctypes.CDLL("libsodium.so.23")
assert s.sodium_init() >= 0
s.crypto_pwhash_opslimit_interactive.restype = ctypes.c_ulonglong
s.crypto_pwhash_memlimit_interactive.restype = ctypes.c_size_t
out = ctypes.create_string_buffer(128)
pw = b"rahasia"
assert s.crypto_pwhash_str(out, pw, ctypes.c_ulonglong(len(pw)), ctypes.c_ulonglong(s.crypto_pwhash_opslimit_interactive()),
                           ctypes.c_size_t(s.crypto_pwhash_memlimit_interactive())) == 0
print(out.value.decode())
PY
)
sqlite3 "$data/tUser.db" "INSERT INTO tUser VALUES ('Ana', 'ana', '$hash'), ('Budi', 'budi', '')"
# An admin with a password, without whom sign-in is not turned on.
"$PAJAK_DATA" signin admin add ana >/dev/null
"$PAJAK_DATA" signin on >/dev/null

# The password check runs on a thread of its own and hashes with 64 MiB: it has run once the
# program's peak memory has grown by most of that, ended once no such thread is left, and its
# answer has been taken in once the program's main thread waits for events again.
memory() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$APP_PID/status"; }
wait_check() {
    local peak=$1
    for _ in $(seq 300); do
        if [ $(($(memory VmHWM) - peak)) -ge 49152 ] && ! grep -qx QThread "/proc/$APP_PID"/task/*/comm 2>/dev/null \
            && [ "$(awk '{print $3}' "/proc/$APP_PID/stat")" = S ]; then
            return 0
        fi
        sleep 0.1
    done
    fail "the password check did not run and end"
}

no_main_window() {
    xdotool search --onlyvisible --name "^Aplikasi Laporan Wajib Pajak" >/dev/null 2>&1 \
        && fail "the main window was shown before sign-in"
    true
}

# A wrong password, then the right one.
start_app
dialog=$(active_window "Masuk")
check_no_core_dumps
no_main_window
xdotool type --delay 60 "ana"
keys Tab
xdotool type --delay 60 "salah"
shot signin-dialog
peak=$(memory VmHWM)
keys Return
wait_check "$peak"   # nothing may come of it but the message
no_main_window
xdotool search --onlyvisible --name "^Masuk$" >/dev/null 2>&1 || fail "the dialog went after a wrong password"
shot signin-refused
xdotool windowactivate --sync "$dialog"
xdotool type --delay 60 "rahasia"     # the focus is back in the emptied password box
keys Return
main=$(wait_window "Aplikasi Laporan Wajib Pajak — ana")
wait_gone "Masuk"
shot signin-main-window
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
app_status
[ "$STATUS" = 0 ] || fail "closing the main window after sign-in ended with status $STATUS"

# "Keluar": from the user name box, Tab passes the password box and "Masuk".
start_app
dialog=$(active_window "Masuk")
keys Tab Tab Tab space
app_status
[ "$STATUS" = 0 ] || fail "Keluar ended with status $STATUS"

# The dialog's close box (Alt+F4 through the window manager).
start_app
dialog=$(active_window "Masuk")
no_main_window
xdotool windowactivate --sync "$dialog" key --clearmodifiers alt+F4
app_status
[ "$STATUS" = 0 ] || fail "closing the sign-in dialog ended with status $STATUS"

# Off again: the designed start-up, no dialog, the designed title.
"$PAJAK_DATA" signin off >/dev/null
start_app
main=$(wait_window "Aplikasi Laporan Wajib Pajak")
xdotool search --onlyvisible --name "^Masuk$" >/dev/null 2>&1 && fail "the dialog came with sign-in off"
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
app_status
[ "$STATUS" = 0 ] || fail "closing the main window ended with status $STATUS"
echo "signin e2e: 4 passed, 0 failed"
