#!/usr/bin/env bash
# Renders the program's icon (packaging/icons/id.pajak.Pajak.svg) to the PNG sizes of the
# hicolor theme, into packaging/icons/SIZE/. Run it after changing the drawing; the PNGs are
# committed so that building needs no SVG renderer. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$size"
    rsvg-convert -w "$size" -h "$size" id.pajak.Pajak.svg -o "$size/id.pajak.Pajak.png"
done
