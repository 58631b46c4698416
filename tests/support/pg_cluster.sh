# A PostgreSQL 15 server of the caller's own, for end-to-end tests and benchmarks: a cluster
# made with initdb in a temporary directory, run as an unprivileged user (postgres refuses
# root), on a Unix socket in that directory only (no TCP). Source it, then:
#   pg_start [DIR]   makes the cluster in DIR (a new temporary directory by default) and starts
#                    it; sets PG_DIR, PG_SOCKET and PG_URI (database "pajak", role "pajak")
#   pg_stop          stops it at once (clients are cut off); pg_start again restarts it
#   pg_psql SQL      runs SQL on the database, unaligned, tuples only
#   pg_cleanup       stops it and removes the directory (call it from the caller's trap)
#   pg_standby NAME  makes a streaming standby of the running cluster (pg_basebackup -R) in a
#                    new temporary directory, on its own socket, as application_name NAME,
#                    and starts it; sets PG_STANDBY_DIR, PG_STANDBY_SOCKET, PG_STANDBY_PID
#                    and PG_BOTH_URI (both sockets, target_session_attrs=read-write).
#                    PG_SYNC=1 makes it synchronous (synchronous_standby_names on the primary)
#   pg_promote       promotes the standby (pg_ctl promote) and waits until it takes writes
#   pg_standby_cleanup  stops the standby and removes its directory (pg_cleanup does too)
# PG_FSYNC=on keeps every commit durable (benchmarks); tests run without it.

PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
PG_DIR="" PG_SOCKET="" PG_URI="" PG_PID="" PG_OWN_DIR=""

# The command prefix that runs a program as the server's user.
_pg_as=()
[ "$(id -u)" -eq 0 ] && _pg_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)

pg_start() {
    if [ -z "$PG_DIR" ]; then
        if [ -n "${1:-}" ]; then PG_DIR=$1; mkdir -p "$PG_DIR"; else PG_DIR=$(mktemp -d /tmp/pajak-pg-XXXXXX); PG_OWN_DIR=1; fi
        PG_SOCKET="$PG_DIR/socket"
        PG_URI="postgresql:///pajak?host=$PG_SOCKET&user=pajak"
        if [ -f "$PG_DIR/data/PG_VERSION" ]; then  # a cluster made before: start it again
            PG_DIR_KEPT=1
        else
            PG_DIR_KEPT=""
        fi
        mkdir -p "$PG_DIR/data" "$PG_SOCKET"
        if [ "$(id -u)" -eq 0 ]; then
            chmod 755 "$PG_DIR"
            chown nobody:nogroup "$PG_DIR/data" "$PG_SOCKET"
        fi
        chmod 700 "$PG_DIR/data" "$PG_SOCKET"
        local created=$PG_DIR_KEPT
        if [ -z "$created" ]; then
            "${_pg_as[@]}" "$PG_BIN/initdb" -D "$PG_DIR/data" -U pajak --auth=trust -E UTF8 --locale=C.UTF-8 --no-sync \
                >"$PG_DIR/initdb.log" 2>&1 || { cat "$PG_DIR/initdb.log" >&2; return 1; }
        fi
    else
        local created=1
    fi
    # Started directly (setpriv execs it), so that PG_PID is the server itself.
    "${_pg_as[@]}" "$PG_BIN/postgres" -D "$PG_DIR/data" -k "$PG_SOCKET" -c listen_addresses= \
        -c fsync="${PG_FSYNC:-off}" -c max_connections=100 -c shared_buffers=128MB >>"$PG_DIR/server.log" 2>&1 &
    PG_PID=$!
    for _ in $(seq 200); do
        "$PG_BIN/pg_isready" -q -h "$PG_SOCKET" && break
        kill -0 "$PG_PID" 2>/dev/null || { tail -20 "$PG_DIR/server.log" >&2; return 1; }
        sleep 0.05
    done
    "$PG_BIN/pg_isready" -q -h "$PG_SOCKET" || { tail -20 "$PG_DIR/server.log" >&2; return 1; }
    if [ -z "$created" ]; then
        "$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d postgres -c "CREATE DATABASE pajak" >/dev/null
    fi
}

pg_stop() {
    [ -n "$PG_PID" ] || return 0
    kill -INT "$PG_PID" 2>/dev/null || true
    for _ in $(seq 200); do kill -0 "$PG_PID" 2>/dev/null || break; sleep 0.05; done
    kill -QUIT "$PG_PID" 2>/dev/null || true
    wait "$PG_PID" 2>/dev/null || true
    PG_PID=""
}

pg_psql() {
    "$PG_BIN/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h "$PG_SOCKET" -U pajak -d pajak -c "$1"
}

PG_STANDBY_DIR="" PG_STANDBY_SOCKET="" PG_STANDBY_PID="" PG_BOTH_URI=""

pg_standby() {
    local name=${1:-standby1}
    PG_STANDBY_DIR=$(mktemp -d /tmp/pajak-pg-XXXXXX)
    PG_STANDBY_SOCKET="$PG_STANDBY_DIR/socket"
    mkdir -p "$PG_STANDBY_DIR/data" "$PG_STANDBY_SOCKET"
    if [ "$(id -u)" -eq 0 ]; then
        chmod 755 "$PG_STANDBY_DIR"
        chown nobody:nogroup "$PG_STANDBY_DIR/data" "$PG_STANDBY_SOCKET"
    fi
    chmod 700 "$PG_STANDBY_DIR/data" "$PG_STANDBY_SOCKET"
    "${_pg_as[@]}" "$PG_BIN/pg_basebackup" -D "$PG_STANDBY_DIR/data" -R -X stream -c fast --no-sync \
        -d "host=$PG_SOCKET user=pajak application_name=$name" >"$PG_STANDBY_DIR/basebackup.log" 2>&1 \
        || { cat "$PG_STANDBY_DIR/basebackup.log" >&2; return 1; }
    "${_pg_as[@]}" "$PG_BIN/postgres" -D "$PG_STANDBY_DIR/data" -k "$PG_STANDBY_SOCKET" -c listen_addresses= \
        -c fsync="${PG_FSYNC:-off}" -c max_connections=100 -c shared_buffers=128MB >>"$PG_STANDBY_DIR/server.log" 2>&1 &
    PG_STANDBY_PID=$!
    for _ in $(seq 200); do
        "$PG_BIN/pg_isready" -q -h "$PG_STANDBY_SOCKET" && break
        kill -0 "$PG_STANDBY_PID" 2>/dev/null || { tail -20 "$PG_STANDBY_DIR/server.log" >&2; return 1; }
        sleep 0.05
    done
    PG_BOTH_URI="postgresql:///pajak?host=$PG_SOCKET,$PG_STANDBY_SOCKET&user=pajak&target_session_attrs=read-write"
    if [ -n "${PG_SYNC:-}" ]; then
        # Set after the backup, so that the standby once promoted waits for no standby of its own.
        "$PG_BIN/psql" -X -q -h "$PG_SOCKET" -U pajak -d postgres \
            -c "ALTER SYSTEM SET synchronous_standby_names = '$name'" -c "SELECT pg_reload_conf()" >/dev/null
    fi
}

pg_promote() {
    "${_pg_as[@]}" "$PG_BIN/pg_ctl" promote -w -D "$PG_STANDBY_DIR/data" >/dev/null
}

pg_standby_cleanup() {
    [ -n "$PG_STANDBY_PID" ] && { kill -INT "$PG_STANDBY_PID" 2>/dev/null || true; wait "$PG_STANDBY_PID" 2>/dev/null || true; }
    [ -n "$PG_STANDBY_DIR" ] && rm -rf "$PG_STANDBY_DIR"
    PG_STANDBY_DIR="" PG_STANDBY_PID=""
}

pg_cleanup() {
    pg_standby_cleanup
    pg_stop
    [ -n "$PG_OWN_DIR" ] && [ -n "$PG_DIR" ] && rm -rf "$PG_DIR"
    PG_DIR=""
}
