#include "data/Widths.h"

#include "data/Alias.h"
#include "data/Upkeep.h"

#include <QHash>
#include <QMutex>

namespace pajak {

int Widths::passwordFor(int userName) { return userName > designed().userName ? wide().password : designed().password; }

namespace {

QMutex mutex;
QHash<QString, Widths> known;

} // namespace

Widths widthsOf(const QString& alias)
{
    // By where the alias points: another location under the same alias is read anew.
    const std::optional<Alias> found = aliases::find(alias);
    const QString key = found ? found->driver + QLatin1Char('\n') + found->location : alias;
    {
        const QMutexLocker lock(&mutex);
        if (const auto it = known.constFind(key); it != known.constEnd()) return *it;
    }
    Widths widths;
    try {
        // Read by the location's driver without writing there: a command that only reads
        // asks too.
        widths = upkeep::open(alias)->widths();
    } catch (const std::exception&) {
        return Widths::designed();
    }
    const QMutexLocker lock(&mutex);
    known.insert(key, widths);
    return widths;
}

void forgetWidths()
{
    const QMutexLocker lock(&mutex);
    known.clear();
}

} // namespace pajak
