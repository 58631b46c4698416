# Shared steps of the end-to-end tests: a private X display with a window manager, a data
# location of the test's own, and the real program driven with xdotool.
# Usage: source lib.sh; the caller sets PAJAK and PAJAK_DATA to the executables.
set -euo pipefail

E2E_TMP=$(mktemp -d)
export XDG_CONFIG_HOME="$E2E_TMP/config" XDG_DATA_HOME="$E2E_TMP/data"
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME
XVFB_PID="" WM_PID="" APP_PID=""

cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$E2E_TMP"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; [ -n "${SHOT_ON_FAIL:-}" ] && import -window root "$SHOT_ON_FAIL" 2>/dev/null; exit 1; }

# With E2E_SHOTS=DIR set, `shot NAME` keeps a screenshot there, and a failure leaves one too.
SHOTS=${E2E_SHOTS:-}
[ -n "$SHOTS" ] && mkdir -p "$SHOTS"
shot() { [ -n "$SHOTS" ] && import -window root "$SHOTS/$1.png"; true; }
SHOT_ON_FAIL=${SHOTS:+$SHOTS/failure.png}

start_x() {
    # Xvfb picks a free display itself and tells its number, so tests running at the same
    # time never share one.
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    local n=""
    read -r -t 10 n <&"$fd" || fail "Xvfb did not start"
    exec {fd}<&-
    export DISPLAY=":$n"
    # The window manager is ready once it has announced itself on the root window; windows
    # mapped before that would get no frame and no focus. On a fresh, loaded machine its first
    # start can take many seconds (font caches are built on first use), and it is started
    # again if it gave up.
    local tries
    for tries in 1 2 3; do
        openbox >"$E2E_TMP/openbox.log" 2>&1 &
        WM_PID=$!
        for _ in $(seq 600); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
            kill -0 "$WM_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$WM_PID" 2>/dev/null || true
        wait "$WM_PID" 2>/dev/null || true
        echo "openbox, attempt $tries:" >&2
        cat "$E2E_TMP/openbox.log" >&2
    done
    WM_PID=""
    fail "the window manager did not start"
}

# Waits until a window other than `win` is the active one (a dialog without a title that
# `win` opened); prints its id.
wait_active_other() {
    local win=$1 id
    for _ in $(seq 300); do
        id=$(xdotool getactivewindow 2>/dev/null) || true
        [ -n "$id" ] && [ "$id" != "$win" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    fail "no window came up over $win"
}

# Fails unless the running program has core dumps switched off (a dump would hold typed
# passwords and taxpayer data).
check_no_core_dumps() {
    local limits
    limits=$(grep "^Max core file size" "/proc/$APP_PID/limits") || fail "cannot read the program's limits"
    [ "$(echo "$limits" | awk '{print $5, $6}')" = "0 0" ] || fail "core dumps are not off: $limits"
}

# Starts the program in the background; its exit status is read with app_status.
start_app() {
    # Core dumps allowed as far as the limits let us, so that the program has to switch them
    # off itself.
    ( ulimit -S -c "$(ulimit -H -c)" 2>/dev/null; exec "$PAJAK" ) >"$E2E_TMP/app.log" 2>&1 &
    APP_PID=$!
}

# Waits for the program to end and sets STATUS to its exit status. Not for $(...): a
# subshell cannot wait for the shell's own child.
app_status() {
    STATUS=0
    for _ in $(seq 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$APP_PID" 2>/dev/null && { kill "$APP_PID"; fail "the program did not end"; }
    wait "$APP_PID" || STATUS=$?
    APP_PID=""
}

# Waits until a visible window with exactly this title exists; prints its id.
wait_window() {
    local title=$1 id
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    fail "no window '$title'"
}

# Clicks the main window's menu bar at `dx` pixels from the client's left edge.
click_menu() {
    local win=$1 dx=$2
    click_at "$win" "$dx" 10
}

# Clicks at dx, dy from the window's client origin (as xwininfo reports it; xdotool's own
# geometry is off by the frame under some window managers).
click_at() {
    local win=$1 dx=$2 dy=$3 x y
    x=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/ {print $4}')
    xdotool mousemove $((x + dx)) $((y + dy)) click 1
    sleep 0.3
}

# The short pauses after a click and after keys pace the input: xdotool cannot learn when the
# program has handled an event. They never stand in for a window appearing or going, which
# the scripts wait for (wait_window, wait_active_other).
keys() { xdotool key --delay 80 "$@"; sleep 0.3; }

# Clicks the middle of a 75 x 25 button whose top-left corner is at x, y in the window.
press() { click_at "$1" $(($2 + 37)) $(($3 + 12)); }

# Waits until no visible window has this title.
wait_gone() {
    for _ in $(seq 300); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "window '$1' still open"
}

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

# The visible window with this title that is not `other` (a second desk's window).
other_window() {
    local title=$1 other=$2 id
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | grep -vx "$other" | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    fail "no second window '$title'"
}
# A checksum of what a window shows now, raised above the others (without taking the focus).
look() {
    xdotool windowraise "$1" 2>/dev/null
    sleep 0.05
    import -window "$1" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}
