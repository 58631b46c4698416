#include "data/Alias.h"

#include "data/Exception.h"
#include "data/postgres/Pg.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace pajak::aliases {

namespace {

// An XDG base directory: the variable when it holds an absolute path, else the fallback
// under the home directory (relative values are to be ignored).
QString xdgDir(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = QString::fromLocal8Bit(qgetenv(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + '/' + fallbackUnderHome);
}

const QString kDriverKey = QStringLiteral("Driver");
const QString kDirectoryKey = QStringLiteral("Directory");
const QString kUriKey = QStringLiteral("Uri");

} // namespace

QString configFile()
{
    return xdgDir("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/pajak/aliases.ini");
}

QString defaultDataDirectory()
{
    return xdgDir("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/pajak/ZR");
}

QList<Alias> all()
{
    QList<Alias> result;
    if (!QFileInfo::exists(configFile())) return result;
    QSettings ini(configFile(), QSettings::IniFormat);
    for (const QString& group : ini.childGroups()) {
        ini.beginGroup(group);
        Alias a{group, ini.value(kDriverKey).toString(), {}};
        a.directory = ini.value(a.isServer() ? kUriKey : kDirectoryKey).toString();
        result.append(a);
        ini.endGroup();
    }
    return result;
}

std::optional<Alias> find(const QString& name)
{
    // Alias names are matched without regard to case, as the data layer has always done.
    for (const Alias& alias : all())
        if (alias.name.compare(name, Qt::CaseInsensitive) == 0) return alias;
    return std::nullopt;
}

void set(const Alias& alias)
{
    if (alias.name.trimmed().isEmpty() || alias.name.contains('/') || alias.name.contains('\\'))
        throw EDBEngineError(QStringLiteral("Invalid alias name '%1'").arg(alias.name));
    if (alias.isServer()) pg::checkLocation(alias.directory);  // refuses a password
    const QString file = configFile();
    const QString dir = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(dir))
        throw EDBEngineError(QStringLiteral("Cannot create the configuration directory %1").arg(dir));
    QSettings ini(file, QSettings::IniFormat);
    // Replace an alias spelled with another case instead of keeping both.
    if (auto old = find(alias.name); old && old->name != alias.name) ini.remove(old->name);
    ini.beginGroup(alias.name);
    ini.setValue(kDriverKey, alias.driver.isEmpty() ? QStringLiteral("sqlite") : alias.driver);
    ini.remove(alias.isServer() ? kDirectoryKey : kUriKey);
    ini.setValue(alias.isServer() ? kUriKey : kDirectoryKey, alias.directory);
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw EDBEngineError(QStringLiteral("Cannot write alias '%1' to %2").arg(alias.name, file));
}

bool remove(const QString& name)
{
    auto old = find(name);
    if (!old) return false;
    QSettings ini(configFile(), QSettings::IniFormat);
    ini.remove(old->name);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw EDBEngineError(QStringLiteral("Cannot remove alias '%1' from %2").arg(name, configFile()));
    return true;
}

Alias resolveAny(const QString& name)
{
    if (name.isEmpty())
        throw EDBEngineError(QStringLiteral("No alias given (DatabaseName is empty)"));
    auto alias = find(name);
    if (!alias)
        throw EDBEngineError(QStringLiteral("Alias '%1' is not defined (looked in %2)").arg(name, configFile()));
    if (alias->isServer()) {
        if (alias->directory.isEmpty())
            throw EDBEngineError(QStringLiteral("Alias '%1' names no server (%2)").arg(name, configFile()));
        pg::checkLocation(alias->directory);
        return *alias;
    }
    resolve(name);
    return *alias;
}

QString resolve(const QString& name)
{
    if (name.isEmpty())
        throw EDBEngineError(QStringLiteral("No alias given (DatabaseName is empty)"));
    auto alias = find(name);
    if (!alias)
        throw EDBEngineError(QStringLiteral("Alias '%1' is not defined (looked in %2)").arg(name, configFile()));
    if (alias->isServer())
        throw EDBEngineError(QStringLiteral("Alias '%1' points to a database server, not a directory (%2)").arg(name, configFile()));
    if (alias->driver.compare(QStringLiteral("sqlite"), Qt::CaseInsensitive) != 0)
        throw EDBEngineError(QStringLiteral("Alias '%1' uses driver '%2'; only 'sqlite' and 'postgresql' are supported (%3)")
                                 .arg(name, alias->driver, configFile()));
    if (alias->directory.isEmpty())
        throw EDBEngineError(QStringLiteral("Alias '%1' names no directory (%2)").arg(name, configFile()));
    return alias->directory;
}

} // namespace pajak::aliases
