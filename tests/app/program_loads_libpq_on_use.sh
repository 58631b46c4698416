#!/bin/sh
# Pajak maps the server's client library only when a server location needs it: its
# executable does not link libpq (with the two dozen libraries that brings, every start on
# table files paid to load them) but holds the functions that load it on their first call.
# Usage: program_loads_libpq_on_use.sh PATH/TO/Pajak
program="$1"
[ -x "$program" ] || { echo "no executable at '$program'"; exit 1; }

needed=$(readelf -d "$program" | grep NEEDED | grep -E 'libpq|libssl|libcrypto|libgssapi|libldap')
if [ -n "$needed" ]; then
    echo "Pajak links the server's client library at exec:"
    echo "$needed"
    exit 1
fi
nm "$program" | grep -q ' T PQconnectdbParams$' || { echo "Pajak holds no on-demand PQconnectdbParams"; exit 1; }
echo "Pajak loads libpq on its first use"
