#pragma once
// Aliases of the data layer: names for data locations, kept in the data layer's own
// configuration file $XDG_CONFIG_HOME/pajak/aliases.ini (a group per alias with its driver
// and directory).

#include <QList>
#include <QString>
#include <optional>

namespace pajak {

struct Alias {
    QString name;
    QString driver;     // "sqlite"
    QString directory;
};

namespace aliases {

QString configFile();                       // where the aliases are kept
QString defaultDataDirectory();             // $XDG_DATA_HOME/pajak/ZR
std::optional<Alias> find(const QString& name);
QList<Alias> all();
void set(const Alias& alias);               // throws EDBEngineError when it cannot write
bool remove(const QString& name);           // false when it was not defined
// The directory of `name`; throws EDBEngineError naming the alias and the config file.
QString resolve(const QString& name);

} // namespace aliases
} // namespace pajak
