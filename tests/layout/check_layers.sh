#!/bin/bash
# The rooms of src/ include one way: data <- location <- exchange, and none of the three, nor
# the report engine, knows a window. Prints every include that runs the other way.
set -u
src=${1:?usage: check_layers.sh SRC_DIR}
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
refuse exchange "bands|$windows" "it uses data and location only"
refuse bands "exchange|$windows" "the report engine and its definitions know no window"
exit $status
