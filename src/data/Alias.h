#pragma once
// Aliases of the data layer: names for data locations, kept in the data layer's own
// configuration file $XDG_CONFIG_HOME/pajak/aliases.ini (a group per alias with its driver
// and where it points: "sqlite" and a Directory, or "postgresql" and a libpq Uri, which
// never holds a password).

#include <QList>
#include <QString>

#include <optional>

namespace pajak {

struct Alias {
    QString name;
    QString driver;   // "sqlite" or "postgresql"
    QString location; // the data location: a directory, or for "postgresql" the server's libpq URI
    bool isServer() const { return driver.compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0; }
};

namespace aliases {

QString configFile(); // where the aliases are kept
// Why `name` cannot be an alias name, or why `directory` cannot be its directory; empty when
// it can (no empty names or directories, no control characters, nothing that breaks the file).
QString nameProblem(const QString& name);
QString directoryProblem(const QString& directory);
QString defaultDataDirectory(); // $XDG_DATA_HOME/pajak/ZR
// These read the alias file and throw EDBEngineError naming it when it cannot be read,
// is not a text file or is damaged (a line that is no group or key, a key given twice).
std::optional<Alias> find(const QString& name);
QList<Alias> all();
void set(const Alias& alias);     // throws EDBEngineError when it cannot write
bool remove(const QString& name); // false when it was not defined
// The directory of `name`; throws EDBEngineError naming the alias and the config file.
QString resolve(const QString& name);
// The alias `name` with its driver and location checked, for either driver.
Alias resolveAny(const QString& name);
// Where `alias` points, as messages name it: its directory, or the server's host, port and
// database (never a secret).
QString describe(const Alias& alias);
// Where `alias` points, as `alias list` and `alias show` print it: a server location that
// holds a secret (written by hand, or before such were refused) only described, with why.
QString shown(const Alias& alias);
// True when `location` is written as a server's (a libpq URI or conninfo), not a directory.
bool looksLikeServer(const QString& location);
// Throws EDBEngineError ("refused to write ...") when `target`, a file about to be written
// (a link followed), lies in the directory of a data location: a table file overwritten by
// it loses every record in it.
void refuseInsideLocation(const QString& target);

} // namespace aliases
} // namespace pajak
