#!/bin/bash
# The rooms of src/ include one way: location and exchange use data, the report engine uses
# location (the letterhead's settings) and data, and none of them knows a window. Only the drivers know the engine. Prints every include or
# call that runs the other way.
set -u
src=${1:?usage: check_layers.sh SRC_DIR [TOOLS_DIR]}
tools=${2:-$src/../tools}
status=0
refuse() {  # refuse ROOM PATTERN WHY
    local hits
    hits=$(grep -rnE "#include \"($2)/" "$src/$1" --include='*.cpp' --include='*.h' || true)
    if [ -n "$hits" ]; then
        echo "src/$1 must not include $2 ($3):"
        echo "$hits"
        status=1
    fi
}
windows='app|records|report|forms'
refuse data "location|exchange|bands|$windows" "it is the bottom layer"
refuse location "exchange|bands|$windows" "it uses data only"
refuse exchange "location|bands|$windows" "it uses data only"
refuse bands "exchange|$windows" "the report engine and its definitions know no window"

# Only the drivers know which engine they talk to: outside src/data/sqlite and
# src/data/postgres no file calls SQLite's or libpq's API, includes a driver's header or asks
# whether a location is a server, but where a driver is chosen (Bulk.cpp, Store.cpp: the
# views' and the upkeep's) and where an alias's text is read (Alias.*).
engine='sqlite3_|<sqlite3\.h>|<libpq-fe\.h>|\bPQ[a-z]|\bpg::|isServer\(|#include "data/(sqlite|postgres)/'
chooser="^$src/data/(sqlite|postgres)/|^$src/data/(Bulk|Store)\.cpp:|^$src/data/Alias\.(h|cpp):"
hits=$(grep -rnE "$engine" "$src" "$tools" --include='*.cpp' --include='*.h' | grep -vE "$chooser" || true)
if [ -n "$hits" ]; then
    echo "only the drivers (src/data/sqlite, src/data/postgres) may reach an engine; ask a driver through Store.h, Bulk.h or Upkeep.h:"
    echo "$hits"
    status=1
fi
exit $status
