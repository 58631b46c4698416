// `pajak-data copy FROM TO`: both tables from one alias to another, between table files and a
// server in either direction. The target must hold no record; what it lacks is made first as
// `pajak-data init` makes it (on a server in the copy's own transaction). Everything is written
// in one transaction there, so that the target afterwards holds either the whole register or
// nothing of it. The source is only read. Records pass the register's rules (data/Rules.h) on
// the way, as an import's do.

#include "CopyCommand.h"

#include "data/Alias.h"
#include "data/Bulk.h"
#include "data/Exception.h"
#include "data/Rules.h"
#include "data/Schema.h"
#include "data/Text.h"
#include "data/Widths.h"
#include "location/Maintenance.h"

#include <QElapsedTimer>

#include <cstdio>
#include <memory>

using namespace pajak;

namespace {

constexpr int kProgressEvery = 500;

// Where a location is, as the copy's last line names it: a server only as host, port and
// database.
QString where(const Alias& a) { return aliases::describe(a); }

void say(const QString& line) { std::printf("%s\n", line.toLocal8Bit().constData()); }

// Both tables, in the order init makes them.
QList<bulk::Target> bothTables()
{
    QList<bulk::Target> targets;
    for (const schema::TableDef* def : {&schema::users(), &schema::taxpayers()}) targets << bulk::Target{def, def->fileName};
    return targets;
}

// What the target would not store, in the copy's words.
[[noreturn]] void refused(const bulk::Refused& r)
{
    const schema::TableDef& def = *bothTables().at(r.table).table;
    switch (r.kind) {
    case bulk::Refused::KeyThere:
    case bulk::Refused::KeyTwice:
        throw EDBEngineError(pajak::text("Key violation: a record with %1 '%2' is in the source twice (%3); nothing was copied")
                                 .arg(def.primaryKey, r.key, def.fileName));
    case bulk::Refused::TooWide:
        throw EDBEngineError(pajak::text("A value in table %1 is wider than its field on the server (%2); nothing was copied")
                                 .arg(def.tableName(), r.message()));
    case bulk::Refused::Denied:
        throw EDBEngineError(
            pajak::text("Permission denied: the role may not add records to table %1 on %2; nothing was copied").arg(def.tableName(), r.where));
    case bulk::Refused::Locked:
    case bulk::Refused::Failed: break;
    }
    throw EDBEngineError(r.message());
}

} // namespace

int copyCommand(const QStringList& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "pajak-data: %s\n", pajak::text("copy needs: copy FROM TO (two aliases)").toLocal8Bit().constData());
        return 2;
    }
    const Alias from = aliases::resolveAny(args[0]);
    const Alias to = aliases::resolveAny(args[1]);
    // Whatever a killed copy left in either location (ZR's was looked at already).
    for (const QString& name : args) maintenance::removeLeftovers(name);
    if (from.driver.compare(to.driver, Qt::CaseInsensitive) == 0 && from.location == to.location)
        throw EDBEngineError(pajak::text("Aliases %1 and %2 are the same location; nothing to copy").arg(from.name, to.name));

    const std::unique_ptr<bulk::Reader> source = bulk::openReader(from.name, pajak::text("the copy's source"));
    const QList<bulk::Target> targets = bothTables();
    // The target's own widths: a value wider than its field there, where the target's field
    // is narrower than the source's, is refused, never cut.
    const Widths targetWidths = widthsOf(to.name), sourceWidths = widthsOf(from.name);
    try {
        // What the target lacks is made first, as init makes it.
        const std::unique_ptr<bulk::Writer> target = bulk::openWriter(to.name, targets, pajak::text("the copy's target"), say);
        target->requireEmpty();
        QElapsedTimer progress;
        progress.start();
        QList<schema::TableDef> wide, narrower;
        for (const bulk::Target& t : targets) {
            wide << rules::withWidths(*t.table, targetWidths);
            // Only the fields the target holds narrower than the source are checked for width:
            // between locations of the same widths, records go as they are stored.
            schema::TableDef d = wide.last();
            const schema::TableDef source = rules::withWidths(*t.table, sourceWidths);
            for (int i = 0; i < d.fields.size(); ++i)
                if (d.fields[i].width >= source.fields[i].width) d.fields[i].width = 0;
            narrower << d;
        }
        for (int t = 0; t < targets.size(); ++t) {
            const schema::TableDef& def = *targets[t].table;
            int key = 0;
            while (key < def.fields.size() && def.fields[key].name != def.primaryKey) ++key;
            const std::unique_ptr<bulk::TableRows> rows = source->rows(def, def.fields);
            QList<QByteArray> texts;
            QStringList row;
            qint64 done = 0;
            while (rows->next(texts)) {
                row.resize(texts.size());
                for (int i = 0; i < texts.size(); ++i) row[i] = QString::fromUtf8(texts[i]);
                // The register's rules, as import applies them: a record stored before them (or
                // by another program) that fails refuses the copy, naming it.
                const QString keyText = row.value(key);
                std::optional<rules::Failure> failure = rules::normalise(wide[t], row);
                if (!failure) failure = rules::tooWide(narrower[t], row);
                if (failure)
                    throw EDBEngineError(text("%1, record with %2 '%3': %4; nothing was copied")
                                             .arg(bulk::tableShown(from.name, def), def.primaryKey, keyText, failure->message));
                target->add(t, row, ++done);
                if (done % kProgressEvery == 0 && progress.elapsed() > 1000) {
                    const QString line = pajak::text("%1: %2 of %3 records").arg(def.tableName()).arg(done).arg(rows->total());
                    std::fprintf(stderr, "pajak-data: %s\n", line.toLocal8Bit().constData());
                    progress.restart();
                }
            }
            say(pajak::text("%1: %2 records to copy").arg(def.tableName()).arg(done));
        }
        target->commit(QStringList(schema::all().size(), pajak::text("copy")));
    } catch (const bulk::Refused& r) {
        refused(r);
    }
    say(pajak::text("Copied both tables from %1 (%2) to %3 (%4)").arg(from.name, where(from), to.name, where(to)));
    return 0;
}
