#pragma once
// Setting up an embedded data location: what `pajak-data init` does, and what the program
// does on its first start, when no alias file exists yet.

#include "data/Widths.h"

#include <QString>

#include <functional>

namespace pajak::init {

// Points `alias` at `wanted` (the default data directory when empty, or the directory the
// alias already names), creating the directory owner-only and each table file that is
// missing; existing files are kept as they are. The alias is written last, so that a set-up
// that failed half-way is simply run again. `say` gets one line for each thing done or kept.
// Throws EDBEngineError when the alias points elsewhere or to a server, or a step fails.
// The tables made have `widths` (the designed ones, or a wide location's: `init --wide`).
void embedded(const QString& alias, const QString& wanted, const std::function<void(const QString&)>& say,
              const Widths& widths = Widths::designed());

// `word` as one word of a shell command line: quoted when it holds anything but letters,
// digits and / . _ - + , : @ = (a directory with blanks, a URI with ? and &).
QString shellWord(const QString& word);

// True when the data layer's alias file does not exist at all: a new user, who has never set
// a location up. An alias file that exists, even one without the alias, means somebody did.
bool noAliasFile();

} // namespace pajak::init
