#pragma once
// The data layer's texts for people are written in English and marked with text(), so that
// the program (and the data tool under an Indonesian locale) shows them in Indonesian through
// the translator it installed, while the source stays one readable language. Placeholders
// (%1, %2) are filled after translation, by the caller's .arg().

#include <QCoreApplication>
#include <QString>

namespace pajak {

// `source` in the language of the installed translator; `source` itself when none is.
// The context is one for the whole program: "pajak".
inline QString text(const char* source)
{
    return QCoreApplication::translate("pajak", source);
}

} // namespace pajak
