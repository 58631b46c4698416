#!/bin/sh
# pajak-data prints the report and sets its letterhead without a window: its executable links
# neither the widget toolkit nor any window of the program. Fails naming what it found.
# Usage: tool_links_no_window.sh PATH/TO/pajak-data
tool="$1"
[ -x "$tool" ] || { echo "no executable at '$tool'"; exit 1; }

libraries=$(readelf -d "$tool" | grep NEEDED | grep -E 'libQt6(Widgets|PrintSupport)')
if [ -n "$libraries" ]; then
    echo "pajak-data links the widget toolkit:"
    echo "$libraries"
    exit 1
fi

symbols=$(nm -C "$tool") || { echo "nm cannot read '$tool'"; exit 1; }
# Without its own symbols the search below would find nothing whatever the tool links.
echo "$symbols" | grep -q 'reportCommand(int, char\*\*)' || { echo "'$tool' has no symbols to look at"; exit 1; }
windows=$(echo "$symbols" | grep -E 'TForm|QWidget|QApplication|QDialog|TQuickRep|TQRBand|TQRCustomLabel|TPreview' | head -20)
if [ -n "$windows" ]; then
    echo "pajak-data holds window code:"
    echo "$windows"
    exit 1
fi
echo "pajak-data links no window code"
