#!/usr/bin/env bash
# Every example of the user guide runs as written: the fenced blocks of docs/panduan.md marked
# "sh contoh" are run in order, each with bash -e, against a fresh location (HOME and the XDG
# directories in a temporary directory), with the old program's sample tables in ~/lama as the
# guide tells. A block marked "contoh perlu=FEATURE" needs what the data tool may not have yet;
# it is skipped, and said so, while `pajak-data --help` does not offer it.
# Usage: examples.sh GUIDE.md BIN_DIR SAMPLE_OLD_TABLES
set -euo pipefail
guide=$(realpath "$1") bin=$(realpath "$2") sample=$(realpath "$3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
export PATH="$bin:$PATH"
cd "$HOME"
"$sample" lama

usage=$(pajak-data --help 2>&1 || true)
offers() {
    case $1 in
    wide) grep -q -- '--wide' <<<"$usage" ;;
    spreadsheet) grep -qE 'import [^|]*(FILE|xlsx|csv|--check|--update)' <<<"$usage" ;;
    *) echo "examples: unknown feature '$1' in a block's marker" >&2; exit 1 ;;
    esac
}

ran=0 skipped=0 number=0
block='' marker='' inside=0 line_no=0 start=0
run_block() {
    number=$((number + 1))
    local need=''
    [[ $marker =~ perlu=([a-z-]+) ]] && need=${BASH_REMATCH[1]}
    if [[ -n $need ]] && ! offers "$need"; then
        echo "skipped example $number (line $start): pajak-data does not offer '$need' yet"
        skipped=$((skipped + 1))
        return
    fi
    local out
    if ! out=$(bash -euo pipefail -c "$block" 2>&1); then
        echo "example $number (line $start) failed:" >&2
        echo "$block" | sed 's/^/    /' >&2
        echo "its output:" >&2
        echo "$out" | sed 's/^/    /' >&2
        exit 1
    fi
    ran=$((ran + 1))
}
while IFS= read -r line || [[ -n $line ]]; do
    line_no=$((line_no + 1))
    if ((inside)); then
        if [[ $line == '```' ]]; then
            inside=0
            run_block
        else
            block+=$line$'\n'
        fi
    elif [[ $line =~ ^\`\`\`sh\ contoh ]]; then
        inside=1 block='' marker=$line start=$line_no
    fi
done <"$guide"
((inside == 0)) || { echo "examples: a block that begins on line $start is not closed" >&2; exit 1; }
((ran > 0)) || { echo "examples: no example ran; is the marker 'sh contoh' still in $guide?" >&2; exit 1; }
echo "ran $ran examples of $guide, skipped $skipped"
