#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix gives the executables,
# the desktop entry, the AppStream metadata, the icon, the manual pages, the translations and
# the guides, which F1 opens;
# the prefix, moved elsewhere, runs on its own under X; `cpack -G DEB` makes a package in
# which lintian finds no error.
# Usage: install_e2e.sh BUILD_DIR
BUILD=$1
PAJAK="" PAJAK_DATA=""
source "$(dirname "$0")/lib.sh"
passed=0
ok() { passed=$((passed + 1)); }

# Like wait_window, with room for a sanitizer build starting on a busy machine.
wait_window_long() {
    local title=$1 id
    for _ in $(seq 400); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$APP_PID" 2>/dev/null || fail "the program ended before showing '$title': $(cat "$E2E_TMP/app.log")"
        sleep 0.1
    done
    fail "no window '$title' after 40 s"
}

# Presses `key` on window `win` until the program has ended: on a busy machine the first
# press can come before the window takes keys.
press_until_ended() {
    local win=$1 key=$2
    for _ in 1 2 3 4 5; do
        xdotool windowactivate --sync "$win" key --clearmodifiers "$key" 2>/dev/null || true
        for _ in $(seq 30); do kill -0 "$APP_PID" 2>/dev/null || return 0; sleep 0.1; done
    done
}

# Installed, then moved: nothing may point back at the build or the source tree.
cmake --install "$BUILD" --prefix "$E2E_TMP/staging" >"$E2E_TMP/install.log" 2>&1 \
    || { cat "$E2E_TMP/install.log" >&2; fail "cmake --install failed"; }
mv "$E2E_TMP/staging" "$E2E_TMP/prefix"
P=$E2E_TMP/prefix
PAJAK=$P/bin/Pajak PAJAK_DATA=$P/bin/pajak-data
app_id=id.pajak.Pajak
for f in bin/Pajak bin/pajak-data share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$app_id.svg share/man/man1/Pajak.1.gz share/man/man1/pajak-data.1.gz \
         share/pajak/translations/pajak_qt_id.qm share/pajak/translations/pajak_id.qm \
         share/doc/pajak/panduan.html share/doc/pajak/administrator.html; do
    [ -f "$P/$f" ] || fail "not installed: $f"
done
[ -x "$PAJAK" ] && [ -x "$PAJAK_DATA" ] || fail "the executables are not executable"
ok

desktop-file-validate "$P/share/applications/$app_id.desktop" || fail "desktop entry not valid"
grep -qx "Exec=Pajak" "$P/share/applications/$app_id.desktop" || fail "desktop entry does not start Pajak"
grep -qx "Icon=$app_id" "$P/share/applications/$app_id.desktop" || fail "desktop entry names another icon"
appstreamcli validate --no-net "$P/share/metainfo/$app_id.metainfo.xml" >"$E2E_TMP/as.log" 2>&1 \
    || { cat "$E2E_TMP/as.log" >&2; fail "AppStream metadata not valid"; }
ok

# Each PNG of the icon has the size its directory says.
for size in 16 22 24 32 48 64 128 256; do
    png=$P/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
done
ok

# The manual pages format without warnings, and the data tool's page has every command its
# usage line names, its exit codes and its files.
for page in Pajak pajak-data; do
    out=$(man --warnings -l "$P/share/man/man1/$page.1.gz" 2>&1 >/dev/null) || fail "man $page failed"
    [ -z "$out" ] || fail "man $page: $out"
done
tool_page=$(MANWIDTH=200 man -l "$P/share/man/man1/pajak-data.1.gz" 2>/dev/null | col -b)
usage=$("$PAJAK_DATA" --help)
# The usage line's forms stand between " | "; a bare "|" separates a form's own choices.
commands=$(echo "${usage#usage: pajak-data }" | sed 's/ | /\n/g' | awk '{print $1}' | sort -u)
[ -n "$commands" ] || fail "no commands in the usage line: $usage"
for c in $commands; do
    grep -qE "^ {3,}$c( |$)" <<<"$tool_page" || fail "pajak-data.1 does not describe the command '$c'"
done
for word in "EXIT STATUS" "FILES" "aliases.ini" "tUser.db" "tWajibPajak.db"; do
    grep -q "$word" <<<"$tool_page" || fail "pajak-data.1 has no '$word'"
done
program_page=$(MANWIDTH=200 man -l "$P/share/man/man1/Pajak.1.gz" 2>/dev/null | col -b)
grep -q "pajak-data init" <<<"$program_page" || fail "Pajak.1 does not name pajak-data init"
ok

# Without a desktop: one line, status 1 (not Qt's abort).
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PAJAK" >"$E2E_TMP/nodisplay.log" 2>&1 || status=$?
[ "$status" = 1 ] || fail "without a desktop the program ended with status $status"
[ "$(wc -l <"$E2E_TMP/nodisplay.log")" = 1 ] || fail "without a desktop: $(cat "$E2E_TMP/nodisplay.log")"
grep -q "DISPLAY" "$E2E_TMP/nodisplay.log" || fail "without a desktop the line does not say why"
ok

# A desktop named but not reachable (an X display nobody serves, a Wayland socket that is not
# there, a platform Qt lacks): the same one line naming it, status 1, never Qt's abort.
n=900
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
mkdir -m 700 "$E2E_TMP/runtime"
for desktop in "DISPLAY=:$n" "WAYLAND_DISPLAY=pajak-no-such-wayland" "QT_QPA_PLATFORM=pajak-no-such-platform"; do
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$E2E_TMP/runtime" "$desktop" "$PAJAK" \
        >"$E2E_TMP/unreachable.log" 2>&1 || status=$?
    [ "$status" = 1 ] || fail "with $desktop the program ended with status $status: $(cat "$E2E_TMP/unreachable.log")"
    [ "$(wc -l <"$E2E_TMP/unreachable.log")" = 1 ] || fail "with $desktop: $(cat "$E2E_TMP/unreachable.log")"
    grep -qF "$desktop" "$E2E_TMP/unreachable.log" || fail "with $desktop the line does not name it: $(cat "$E2E_TMP/unreachable.log")"
done
ok

# The installed data tool renders the report with the installed translations, found beside
# the executable; taken away, the tool says so.
"$PAJAK_DATA" init >/dev/null
(cd / && "$PAJAK_DATA" report "$E2E_TMP/r.pdf") >"$E2E_TMP/report.log" 2>&1 \
    || { cat "$E2E_TMP/report.log" >&2; fail "the installed report command failed"; }
grep -q "missing" "$E2E_TMP/report.log" && fail "the installed tool did not find its translations"
mv "$P/share/pajak/translations/pajak_qt_id.qm" "$E2E_TMP/"
"$PAJAK_DATA" report "$E2E_TMP/r2.pdf" >"$E2E_TMP/report2.log" 2>&1 || true
grep -q "pajak_qt_id.qm" "$E2E_TMP/report2.log" || fail "a missing translation went unnoticed"
mv "$E2E_TMP/pajak_qt_id.qm" "$P/share/pajak/translations/"
# Under an Indonesian locale the installed tool speaks Indonesian, with the same exit status.
status=0
(cd / && LC_ALL= LANG=id_ID.UTF-8 "$PAJAK_DATA" bogus) 2>"$E2E_TMP/id.log" || status=$?
[ "$status" = 2 ] || fail "an unknown command under LANG=id_ID.UTF-8 ended with status $status"
grep -q "perintah 'bogus' tidak dikenal" "$E2E_TMP/id.log" || fail "the installed tool did not speak Indonesian: $(cat "$E2E_TMP/id.log")"
ok

# The installed program starts from its prefix, shows its main window, ends on its close
# box with status 0, and found its translations.
start_x
(cd / && exec "$PAJAK") >"$E2E_TMP/app.log" 2>&1 &
APP_PID=$!
main=$(wait_window_long "Aplikasi Laporan Wajib Pajak")
# F1 opens the installed guide in a window of its own, which Esc closes.
guide=""
for _ in 1 2 3 4 5; do
    xdotool windowactivate --sync "$main" key --clearmodifiers F1 2>/dev/null || true
    for _ in $(seq 30); do
        guide=$(xdotool search --onlyvisible --name '^Panduan$' 2>/dev/null | head -1) || true
        [ -n "$guide" ] && break 2
        sleep 0.1
    done
done
[ -n "$guide" ] || fail "F1 opened no window 'Panduan'"
xdotool windowactivate --sync "$guide" key --clearmodifiers Escape 2>/dev/null || true
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Panduan$' >/dev/null 2>&1 || break
    sleep 0.1
done
press_until_ended "$main" alt+F4
app_status
[ "$STATUS" = 0 ] || fail "the installed program ended with status $STATUS"
grep -q "missing" "$E2E_TMP/app.log" && fail "the installed program did not find its translations or its guide: $(cat "$E2E_TMP/app.log")"
ok

# A new user, as started from the desktop's menu: a home of its own without any of the data
# layer's files. The installed program sets the default data location up as `pajak-data init`
# does, shows its main window and ends with status 0; the tool then finds everything in place.
saved_env="HOME=$HOME XDG_CONFIG_HOME=$XDG_CONFIG_HOME XDG_DATA_HOME=$XDG_DATA_HOME"
mkdir -m 700 "$E2E_TMP/newuser"
export HOME=$E2E_TMP/newuser
unset XDG_CONFIG_HOME XDG_DATA_HOME
(cd / && exec "$PAJAK") >"$E2E_TMP/app.log" 2>&1 &
APP_PID=$!
main=$(wait_window_long "Aplikasi Laporan Wajib Pajak")
press_until_ended "$main" alt+F4
app_status
[ "$STATUS" = 0 ] || fail "the first start of a new user ended with status $STATUS: $(cat "$E2E_TMP/app.log")"
new_dir=$HOME/.local/share/pajak/ZR
[ "$("$PAJAK_DATA" alias show ZR)" = "$new_dir" ] || fail "the first start did not point ZR at $new_dir"
[ "$(stat -c %a "$new_dir")" = 700 ] || fail "the first start made $new_dir readable by others"
again=$("$PAJAK_DATA" init)
grep -q "Created" <<<"$again" && fail "the first start left something for init to create: $again"
[ "$(grep -c "Kept" <<<"$again")" = 4 ] || fail "init after the first start: $again"
"$PAJAK_DATA" check >/dev/null || fail "the location of the first start does not pass check"
export $saved_env
ok

# A location not set up: the start-up error box, then status 1.
"$PAJAK_DATA" alias remove ZR >/dev/null
start_app
box=$(wait_window_long "Application Error")
press_until_ended "$box" Return
app_status
[ "$STATUS" = 1 ] || fail "a start-up without a location ended with status $STATUS"
ok

# The Debian package: its dependencies from the libraries linked, and no lintian error.
(cd "$BUILD" && cpack -G DEB -B "$E2E_TMP/deb") >"$E2E_TMP/cpack.log" 2>&1 \
    || { cat "$E2E_TMP/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$E2E_TMP"/deb/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6printsupport6 libsqlite3-0 libsodium23; do
    grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
# Its description speaks Indonesian too, beside the English.
dpkg-deb -f "$deb" Description | grep -q "Dalam bahasa Indonesia: Pajak adalah program desktop" \
    || fail "the package's description has no Indonesian: $(dpkg-deb -f "$deb" Description)"
dpkg-deb -c "$deb" >"$E2E_TMP/contents.txt"
grep -q "usr/bin/Pajak$" "$E2E_TMP/contents.txt" || fail "the package holds no usr/bin/Pajak"
grep -q "usr/share/doc/pajak/panduan.html$" "$E2E_TMP/contents.txt" || fail "the package holds no guide"
# Unpacked anywhere, the package's data tool finds its translations beside it.
dpkg-deb -x "$deb" "$E2E_TMP/unpacked"
"$PAJAK_DATA" init >/dev/null
"$E2E_TMP/unpacked/usr/bin/pajak-data" report "$E2E_TMP/r3.pdf" >"$E2E_TMP/report3.log" 2>&1 \
    || { cat "$E2E_TMP/report3.log" >&2; fail "the packaged report command failed"; }
grep -q "missing" "$E2E_TMP/report3.log" && fail "the packaged tool did not find its translations"
lintian --no-tag-display-limit "$deb" >"$E2E_TMP/lintian.log" 2>&1 || true
if grep -q "^E:" "$E2E_TMP/lintian.log"; then
    cat "$E2E_TMP/lintian.log" >&2
    fail "lintian found errors"
fi
ok

echo "install e2e: $passed passed, 0 failed"
