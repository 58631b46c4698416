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
inline QString text(const char* source) { return QCoreApplication::translate("pajak", source); }

// A compiled translation `qmName` of the program's shared files (share/pajak/translations),
// found relative to the executable so that the build tree and any install prefix both work.
QString sharedTranslationFile(const QString& qmName);
// Installs it into `app`. Returns false, after one line on stderr naming `what` it translates,
// when the file is missing: those texts are then shown in English.
bool installSharedTranslation(QCoreApplication& app, const QString& qmName, const char* what);

// Where the program's own Indonesian texts lie: share/pajak/translations/pajak_id.qm, found
// relative to the executable so that the build tree and any install prefix both work.
QString translationFile();

// Installs the program's Indonesian texts into `app`. Returns false, after one line on stderr,
// when the file is missing: the texts are then shown in English.
bool installTranslation(QCoreApplication& app);

// Whether the locale asks for Indonesian: the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty names the language, "id" ("id", "id_ID.UTF-8", "id_ID@...").
bool localeIsIndonesian();

} // namespace pajak
