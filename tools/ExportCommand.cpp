#include "ExportCommand.h"

#include "Progress.h"

#include "data/Exception.h"
#include "data/Export.h"
#include "data/Schema.h"

#include <QDir>

#include <cstdio>

int exportCommand(const QString& alias, const QStringList& args)
{
    using namespace pajak;
    const char* usage = "usage: pajak-data export tUser|tWajibPajak FILE.csv|FILE.xlsx";
    if (args.size() != 2) {
        std::fprintf(stderr, "pajak-data: export needs a table and a file (%s)\n", usage);
        return 2;
    }
    const schema::TableDef* def = nullptr;
    for (const schema::TableDef* d : {&schema::users(), &schema::taxpayers()})
        if (args[0] == d->tableName() || args[0] == d->fileName) def = d;
    if (!def) {
        std::fprintf(stderr, "pajak-data: export: unknown table '%s' (%s)\n", args[0].toLocal8Bit().constData(), usage);
        return 2;
    }
    if (!exporting::formatOf(args[1])) {
        std::fprintf(stderr, "pajak-data: export: the file name must end in .csv or .xlsx (%s)\n", usage);
        return 2;
    }
    const QString file = QDir::cleanPath(QDir::current().absoluteFilePath(args[1]));
    try {
        ProgressLine line;
        const qint64 n = exporting::exportTable(alias, *def, file, [&](qint64 done, qint64 total) {
            line.show(QStringLiteral("Exporting %1").arg(def->fileName), done, total);
        });
        line.finish();
        std::printf("%s: exported %lld records to %s\n", def->fileName.toLocal8Bit().constData(), n, file.toLocal8Bit().constData());
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "pajak-data: export: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
