#!/usr/bin/env bash
# Lists the messages marked with pajak::text("...") in src/ and tools/ that have no Indonesian
# translation in translations/pajak_id.ts, sentences raised as errors or written by the data
# tool without the marking, and translations whose placeholders (%1, %2)
# differ from their source. Exit status 0 when there are none.
# Usage: scripts/check-translations.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" -j 4 --target tst_translations pajak_translations >/dev/null
exec "$build/bin/tst_translations" eachSourceOnce raisedSentencesAreMarked everyMarkingHoldsALiteral everyMarkedTextIsTranslated placeholdersMatchTheSource
