/*
 * Finds compiled translations relative to the executable, hands them to Qt, and reads from the
 * environment whether Indonesian is wanted. Loading comes before installing, so a file that fails
 * to load leaves the application's translators as they were. The locale check installs nothing;
 * acting on its answer is left to the caller.
 */
#include "data/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

#ifndef PAJAK_DATA_RELDIR
#define PAJAK_DATA_RELDIR "../share/pajak"
#endif

namespace pajak {

QString sharedTranslationFile(const QString& qmName)
{
    // cleanPath() folds the "..": an executable in /usr/bin gives /usr/share/pajak/translations/
    // plus the name.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" PAJAK_DATA_RELDIR) + QStringLiteral("/translations/")
                           + qmName);
}

bool installSharedTranslation(QCoreApplication& app, const QString& qmName, const char* what)
{
    auto* translator = new QTranslator(&app);
    const QString file = sharedTranslationFile(qmName);
    if (!translator->load(file)) {
        delete translator;
        std::fprintf(stderr, "%s: the Indonesian texts of the %s are missing (%s); they will be shown in English\n",
                     QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit().constData(), what,
                     file.toLocal8Bit().constData());
        return false;
    }
    app.installTranslator(translator);
    return true;
}

QString translationFile() { return sharedTranslationFile(QStringLiteral("pajak_id.qm")); }

bool installTranslation(QCoreApplication& app) { return installSharedTranslation(app, QStringLiteral("pajak_id.qm"), "messages"); }

bool localeIsIndonesian()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, but the first filled one decides alone: LC_ALL=C with
        // LANG=id_ID.UTF-8 gives false.
        if (!value || !*value) continue;
        const QByteArray locale(value);
        return locale == "id" || locale.startsWith("id_") || locale.startsWith("id.") || locale.startsWith("id@");
    }
    return false;
}

} // namespace pajak
