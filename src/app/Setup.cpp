#include "app/Setup.h"

#include "app/SignInDialog.h"
#include "app/Unit1.h"
#include "data/Alias.h"
#include "data/Init.h"
#include "data/files/NetworkShare.h"
#include "data/Schema.h"
#include "data/Text.h"
#include "location/SignIn.h"

#include <QDir>
#include <QFileInfo>

QString setupAdvice()
{
    const QString advice = pajak::text("Set the data location up with: pajak-data init");
    const auto alias = pajak::aliases::find(QStringLiteral("ZR"));
    if (!alias) return advice;
    // Only a directory of table files can lack one; a server location fails for other reasons.
    if (alias->driver.compare(QStringLiteral("sqlite"), Qt::CaseInsensitive) != 0) return QString();
    if (alias->location.isEmpty() || !QFileInfo(alias->location).isDir()) return advice;
    for (const pajak::schema::TableDef& def : pajak::schema::all())
        if (!QFileInfo::exists(QDir(alias->location).filePath(def.fileName))) return advice;
    return QString();
}

void refuseNetworkShareAtStart()
{
    // Only a directory of table files can lie on a share; a server location is reached by its driver.
    const auto alias = pajak::aliases::find(QStringLiteral("ZR"));
    if (alias && alias->driver.compare(QStringLiteral("sqlite"), Qt::CaseInsensitive) == 0 && !alias->location.isEmpty())
        pajak::files::refuseNetworkShare(alias->location);
}

void setUpOnFirstStart()
{
    if (pajak::init::noAliasFile()) pajak::init::embedded(QStringLiteral("ZR"), QString(), [](const QString&) {});
}

void signInWhenAsked()
{
    const QString alias = QStringLiteral("ZR");
    if (!pajak::signin::required(alias)) return;
    SignInDialog dialog(alias);
    if (dialog.exec() != QDialog::Accepted) throw LeftAtSignIn{};
    if (Form1) Form1->showSignedInUser();
}
