// `pajak-data find` by name on both stores: letter case folded alike beyond ASCII, and the
// characters a server pattern gives a meaning to (%, _ and \) matching only themselves.

#include "PerStore.h"
#include "RunTool.h"

#include <QTest>

using runtool::Run;
using runtool::tool;

namespace {

// The NPWPs `find TEXT` lists, in its order.
QStringList found(const QString& typed)
{
    const Run r = tool({QStringLiteral("find"), typed});
    // A failed run comes back as one made-up entry holding the exit code and the error text. It
    // can equal no expected list, so the comparison fails and shows the cause, and an empty list
    // can only mean that nothing matched.
    if (r.code != 0) return {QStringLiteral("exit %1: %2").arg(r.code).arg(r.err)};
    QStringList out;
    // The first word of each line is taken as the NPWP. The "Not found" line is dropped, so a
    // search without a match gives the empty list that the rows below expect.
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1String("Not found"))) out << line.section(QLatin1Char(' '), 0, 0);
    return out;
}

} // namespace

class TstFindTool : public QObject {
    Q_OBJECT
private slots:
    void namesFoundAlike_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        for (const QString driver : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
            // Starts a row with the driver already filled in and returns it, so each call streams
            // only the typed text and the expected list, in column order. The driver in the name
            // keeps the rows of the two stores apart.
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(driver + QStringLiteral(": ") + QString::fromUtf8(name))) << driver;
            };
            row("CAFÉ finds Café") << QString::fromUtf8("CAFÉ") << QStringList{"100000000000001"};
            row("café finds Café") << QString::fromUtf8("café") << QStringList{"100000000000001"};
            row("Öztürk finds ÖZTÜRK") << QString::fromUtf8("Öztürk") << QStringList{"100000000000007"};
            // Record 6, 'cxd 50x Toko', is the decoy: with % left as a wildcard, "50%" would list
            // it beside record 2. In the same way "a_b" would also list 'axb Jaya'.
            row("percent") << "50%" << QStringList{"100000000000002"};
            row("underscore") << "a_b" << QStringList{"100000000000003"};
            row("backslash") << "c\\d" << QStringList{"100000000000005"};
            // As wildcards, these and the underscores below would match all seven names. Taken
            // literally, they occur in none.
            row("percent alone") << "%%%" << QStringList{};
            row("underscores alone") << "___" << QStringList{};
        }
    }
    void namesFoundAlike()
    {
        PLACE(place);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QCOMPARE(place.exec(QString::fromUtf8("INSERT INTO \"tWajibPajak\" VALUES ('100000000000001', 'Café Ana', '1'), "
                                              "('100000000000002', 'Diskon 50% Toko', '1'), ('100000000000003', 'a_b Jaya', '1'), "
                                              "('100000000000004', 'axb Jaya', '1'), ('100000000000005', 'c\\d Makmur', '1'), "
                                              "('100000000000006', 'cxd 50x Toko', '1'), ('100000000000007', 'ÖZTÜRK Jaya', '1')")),
                 QString());
        QCOMPARE(found(typed), expected);
    }

    // Beyond its 50 lines the tool counts the rest up to a bound that does not grow with the
    // table, and says "more than" past it.
    void theRestCountedToItsBound_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<int>("matching");
        QTest::addColumn<QString>("last");
        for (const QString driver : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
            // The rows sit on both sides of the two limits: 50 matches fill the list with no
            // closing line, 51 leave 1 over, 550 leave exactly 500, and 551 pass the bound.
            QTest::newRow(qPrintable(driver + QStringLiteral(": 50"))) << driver << 50 << QStringLiteral("100000000000050");
            QTest::newRow(qPrintable(driver + QStringLiteral(": 51"))) << driver << 51 << QStringLiteral("... and 1 more");
            QTest::newRow(qPrintable(driver + QStringLiteral(": 550"))) << driver << 550 << QStringLiteral("... and 500 more");
            QTest::newRow(qPrintable(driver + QStringLiteral(": 551"))) << driver << 551 << QStringLiteral("... and more than 500 more");
        }
    }
    void theRestCountedToItsBound()
    {
        PLACE(place);
        QFETCH(int, matching);
        QFETCH(QString, last);
        QStringList values;
        // The table holds 600 records in every row, and only the number of matching names changes.
        // The key is a 1 and then i padded to 14 digits, so i = 50 gives 100000000000050.
        for (int i = 1; i <= 600; ++i)
            values << QStringLiteral("('1%1', '%2', '1')").arg(i, 14, 10, QLatin1Char('0')).arg(i <= matching ? "Toko Sentosa" : "Warung");
        QCOMPARE(place.exec(QStringLiteral("INSERT INTO \"tWajibPajak\" VALUES %1").arg(values.join(QLatin1Char(',')))), QString());
        const Run r = tool({QStringLiteral("find"), QStringLiteral("SENTOSA")});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), matching > 50 ? 51 : 50);
        QVERIFY2(lines.first().simplified().startsWith(QLatin1String("100000000000001 Toko Sentosa")), qPrintable(lines.first()));
        // A closing "..." line is compared whole, a record line by its NPWP alone.
        QCOMPARE(lines.last().startsWith(QLatin1String("...")) ? lines.last() : lines.last().section(QLatin1Char(' '), 0, 0), last);
    }

    // A server whose name index an earlier version made over the column itself keeps finding
    // (ASCII letters folded); check says so, and upgrade makes it again, folded.
    void anEarlierIndexIsMadeAgain()
    {
        auto place = places::make(QStringLiteral("postgresql"));
        if (!place->ok()) QSKIP(qPrintable(place->error()));
        QCOMPARE(place->exec(QString::fromUtf8("INSERT INTO \"tWajibPajak\" VALUES ('100000000000001', 'Café Ana', '1')")), QString());
        // The index is put back under the same name but over the bare column, which stands in for
        // the earlier version's.
        QCOMPARE(place->exec("DROP INDEX \"pajak_find_tWajibPajak\""), QString());
        QCOMPARE(place->exec("CREATE INDEX \"pajak_find_tWajibPajak\" ON \"tWajibPajak\" USING gin (\"Nama Wajib Pajak\" gin_trgm_ops)"), QString());
        QCOMPARE(found("CAF"), QStringList{"100000000000001"});
        // É lies outside ASCII, so this index does not match it to é, while "CAF" above needs only
        // ASCII folding. The same search must succeed after the upgrade.
        QCOMPARE(found(QString::fromUtf8("CAFÉ")), QStringList{});
        QVERIFY(tool({"check"}).out.contains("the name index folds ASCII letters only"));
        const Run up = tool({"upgrade"});
        QVERIFY2(up.code == 0, qPrintable(up.err));
        QVERIFY2(up.out.contains("name index made again"), qPrintable(up.out));
        QCOMPARE(found(QString::fromUtf8("CAFÉ")), QStringList{"100000000000001"});
        // This is a part of the wording found before the upgrade, so the notice would still be
        // caught here if it remained.
        QVERIFY(!tool({"check"}).out.contains("folds ASCII letters only"));
    }
};

QTEST_GUILESS_MAIN(TstFindTool)
#include "tst_findtool.moc"
