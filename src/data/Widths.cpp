#include "data/Widths.h"

#include "data/Field.h"
#include "data/Table.h"

#include <QHash>
#include <QMutex>

namespace pajak {

namespace {

QMutex mutex;
QHash<QString, Widths> known;

// The declared width of each field of `fileName` that Widths holds.
void readTable(const QString& alias, const QString& fileName, Widths& widths)
{
    TTable view(nullptr, QStringLiteral("Widths"));
    view.setDatabaseName(alias);
    view.setTableName(fileName);
    view.Open();
    for (int i = 0; i < view.FieldCount(); ++i) {
        const TField* f = view.Fields(i);
        const int width = f->Size();
        if (width <= 0) continue;
        if (f->FieldName() == QLatin1String("Nama")) widths.userName = width;
        if (f->FieldName() == QLatin1String("Nama Wajib Pajak")) widths.taxpayerName = width;
        if (f->FieldName() == QLatin1String("Jumlah Pajak")) widths.amount = width;
    }
}

} // namespace

Widths widthsOf(const QString& alias)
{
    {
        const QMutexLocker lock(&mutex);
        if (const auto it = known.constFind(alias); it != known.constEnd()) return *it;
    }
    Widths widths;
    try {
        readTable(alias, QStringLiteral("tUser.db"), widths);
        readTable(alias, QStringLiteral("tWajibPajak.db"), widths);
    } catch (const std::exception&) {
        return Widths::designed();
    }
    // The typed password widens with the location: the hash column is the same on both.
    if (widths.userName > Widths::designed().userName) widths.password = Widths::wide().password;
    const QMutexLocker lock(&mutex);
    known.insert(alias, widths);
    return widths;
}

void forgetWidths()
{
    const QMutexLocker lock(&mutex);
    known.clear();
}

} // namespace pajak
