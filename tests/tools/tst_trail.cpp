// A record's trail follows it across key changes, on both stores: the change is one entry under
// the new key naming the old, and the history of the new key shows the whole trail, the
// entries made under the old key included. npwp16 on table files leaves an entry per record.

#include "PerStore.h"
#include "RunTool.h"

#include "data/History.h"
#include "data/Session.h"
#include "data/Table.h"

#include <QTest>

using namespace pajak;
using runtool::Run;
using runtool::tool;

namespace {

// One entry as "kind|key|field:before>after;…".
QString described(const history::Entry& e)
{
    QStringList fields;
    for (const history::FieldChange& f : e.fields()) fields << QStringLiteral("%1:%2>%3").arg(f.field, f.before, f.after);
    return QStringList{e.kind, e.key, fields.join(QLatin1Char(';'))}.join(QLatin1Char('|'));
}

QStringList trailOf(const QString& key)
{
    QStringList out;
    history::Query q;
    q.table = QStringLiteral("tWajibPajak");
    q.key = key;
    for (const history::Entry& e : history::read(QStringLiteral("ZR"), q)) out << described(e);
    return out;
}

void goTo(TTable& t, const QString& npwp)
{
    t.First();
    while (t.FieldByName("NPWP")->AsString() != npwp && !t.Eof()) t.Next();
    QCOMPARE(t.FieldByName("NPWP")->AsString(), npwp);
}

// The lines of `history KEY` that begin an entry (the time cut off), newest first.
QStringList historyLines(const QString& key)
{
    const Run r = tool({QStringLiteral("history"), key});
    if (r.code != 0) return {QStringLiteral("exit %1: %2").arg(r.code).arg(r.err)};
    QStringList out;
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1Char(' '))) out << line.section(QStringLiteral("  "), 2);
        else out << line.trimmed();
    return out;
}

} // namespace

class TstTrail : public QObject {
    Q_OBJECT
private slots:
    void aKeyChangeKeepsTheTrail_data() { places::driverRows(); }
    void aKeyChangeKeepsTheTrail()
    {
        PLACE(place);
        {
            TTable t;
            fixture::openTaxpayers(t);
            t.Append();
            t.FieldByName("NPWP")->setAsString("100000000000000");
            t.FieldByName("Nama Wajib Pajak")->setAsString("Ana");
            t.FieldByName("Jumlah Pajak")->setAsString("1");
            t.Post();
            goTo(t, "100000000000000");
            t.Edit();
            t.FieldByName("Jumlah Pajak")->setAsString("2");
            t.Post();
            goTo(t, "100000000000000");
            t.Edit();
            t.FieldByName("NPWP")->setAsString("200000000000000");
            t.Post();
        }
        QCOMPARE(trailOf("200000000000000"),
                 QStringList({"U|200000000000000|NPWP:100000000000000>200000000000000", "U|100000000000000|Jumlah Pajak:1>2",
                              "I|100000000000000|NPWP:>100000000000000;Nama Wajib Pajak:>Ana;Jumlah Pajak:>1"}));
        // The old key's own history ends where the record left it.
        QCOMPARE(trailOf("100000000000000").size(), 2);
        const QStringList lines = historyLines("200000000000000");
        QCOMPARE(lines.size(), 8);
        QVERIFY2(lines.value(1) == "NPWP: '100000000000000' -> '200000000000000'", qPrintable(lines.join('\n')));
        QVERIFY2(lines.value(7) == "Jumlah Pajak: '' -> '1'", qPrintable(lines.join('\n')));
        // The record changes key twice: still one trail.
        {
            TTable t;
            fixture::openTaxpayers(t);
            goTo(t, "200000000000000");
            t.Edit();
            t.FieldByName("NPWP")->setAsString("300000000000000");
            t.Post();
        }
        QCOMPARE(trailOf("300000000000000").size(), 4);
        QCOMPARE(tool({"check"}).code, 0);
    }

    // npwp16 on table files: each changed record gets its own entry (old NPWP, new NPWP) beside
    // the table's summary, so that the new NPWP's history finds the record and its past.
    void npwp16EntersEachRecord()
    {
        auto place = places::make(QStringLiteral("sqlite"));
        QVERIFY(place->ok());
        {
            TTable t;
            fixture::openTaxpayers(t);
            t.Append();
            t.FieldByName("NPWP")->setAsString("012345678901234");
            t.FieldByName("Nama Wajib Pajak")->setAsString("Lama");
            t.FieldByName("Jumlah Pajak")->setAsString("5");
            t.Post();
        }
        QTemporaryDir tmp;
        QFile f(tmp.filePath("npwp.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("012345678901234,3175012345678901\n");
        f.close();
        const Run r = tool({"npwp16", f.fileName()});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList trail = trailOf("3175012345678901");
        QCOMPARE(trail.size(), 2);
        QCOMPARE(trail.first(), QString("U|3175012345678901|NPWP:012345678901234>3175012345678901"));
        QVERIFY(trail.last().startsWith("I|012345678901234|"));
        // The summary stays beside it.
        history::Query q;
        q.table = QStringLiteral("tWajibPajak");
        bool summary = false;
        for (const history::Entry& e : history::read(QStringLiteral("ZR"), q)) summary = summary || e.kind == QLatin1String("B");
        QVERIFY(summary);
        QCOMPARE(tool({"check"}).code, 0);
    }
};

QTEST_GUILESS_MAIN(TstTrail)
#include "tst_trail.moc"
