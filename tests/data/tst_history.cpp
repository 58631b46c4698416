// The record history on both stores: who each writer is recorded as (this program signed in or
// not, another program through the sqlite3 shell or psql, the data tool), what an entry holds,
// that no desk can change or remove an entry, and that check finds an entry changed behind the
// triggers' backs.

#include "PerStore.h"

#include "data/Bulk.h"
#include "data/History.h"
#include "data/Session.h"
#include "data/Table.h"
#include "data/postgres/Pg.h"
#include "data/postgres/ServerSchema.h"
#include "data/sqlite/SqliteStore.h"
#include "location/Maintenance.h"
#include "location/Upgrade.h"

#include <QProcess>
#include <QTest>

using namespace pajak;
using fixture::errorOf;

namespace {

// One entry as "kind|who|role|key|field:before>after;…" (a withheld field: "field:*").
QString described(const history::Entry& e)
{
    QStringList fields;
    for (const history::FieldChange& f : e.fields())
        fields << (f.withheld ? f.field + QStringLiteral(":*") : QStringLiteral("%1:%2>%3").arg(f.field, f.before, f.after));
    return QStringList{e.kind, e.who, e.role, e.key, fields.join(QLatin1Char(';'))}.join(QLatin1Char('|'));
}

QStringList entries(const QString& table, const QString& key = {})
{
    QStringList out;
    history::Query q;
    q.table = table;
    q.key = key;
    for (const history::Entry& e : history::read(QStringLiteral("ZR"), q)) out << described(e);
    return out;
}

// The role a store on `place` is recorded with: the server's session user, none on files.
QString roleOf(const places::Place& place) { return place.driver() == QLatin1String("sqlite") ? QString() : QStringLiteral("pajak"); }

// Runs `sql` as another program: the sqlite3 shell on the table's file, or psql.
QString otherProgram(places::Place& place, const QString& file, const QString& sql)
{
    if (place.driver() == QLatin1String("sqlite")) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), static_cast<places::SqlitePlace&>(place).location().path(file), sql});
        if (!p.waitForFinished(30000)) return QStringLiteral("sqlite3 did not end");
        const QString out = QString::fromUtf8(p.readAll()).trimmed();
        return p.exitCode() == 0 ? QString() : (out.isEmpty() ? QStringLiteral("failed") : out);
    }
    QString out;
    const bool ok = places::cluster().psql(static_cast<places::ServerPlace&>(place).database(), sql, &out);
    return ok ? QString() : (out.isEmpty() ? QStringLiteral("failed") : out);
}

void openUsers(TTable& t)
{
    fixture::addUserFields(t);
    fixture::point(t, QStringLiteral("tUser.db"));
    t.Open();
}

void storeTaxpayer(TTable& t, const QString& npwp, const QString& name, const QString& amount)
{
    t.Append();
    t.FieldByName("NPWP")->setAsString(npwp);
    t.FieldByName("Nama Wajib Pajak")->setAsString(name);
    t.FieldByName("Jumlah Pajak")->setAsString(amount);
    t.Post();
}

void editAmount(TTable& t, const QString& npwp, const QString& amount)
{
    // The current record is the one with that NPWP: walk to it, as a clerk would.
    t.First();
    while (t.FieldByName("NPWP")->AsString() != npwp) t.Next();
    t.Edit();
    t.FieldByName("Jumlah Pajak")->setAsString(amount);
    t.Post();
}

// The check's problems of the taxpayers' table, on either store.
QStringList checkProblems(places::Place& place)
{
    if (place.driver() == QLatin1String("sqlite")) {
        const maintenance::TableReport report = maintenance::check(QStringLiteral("ZR"), schema::taxpayers());
        return report.problems + report.historyProblems;
    }
    pg::Connection c(static_cast<places::ServerPlace&>(place).uri(), QStringLiteral("the test"));
    return pg::schema::check(c, schema::taxpayers()).problems;
}

struct SignedOut {
    ~SignedOut() { session::setSignedInUser({}); }
};

} // namespace

class TstHistory : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { session::setSignedInUser({}); }

    // Through the views, as the windows store: the signed-in user, else the login name.
    void viewStoresNameWho_data() { places::driverRows(); }
    void viewStoresNameWho()
    {
        PLACE(place);
        const SignedOut out;
        TTable t;
        fixture::openTaxpayers(t);
        session::setSignedInUser(QStringLiteral("budi"));
        storeTaxpayer(t, "0012345678901234", "Ana", "1");
        editAmount(t, "0012345678901234", "5");
        session::setSignedInUser({});
        editAmount(t, "0012345678901234", "7");
        const QString role = roleOf(place), login = session::loginName();
        QVERIFY(!login.isEmpty());
        QCOMPARE(entries("tWajibPajak", "0012345678901234"),
                 QStringList({"U|" + login + "|" + role + "|0012345678901234|Jumlah Pajak:5>7",
                              "U|budi|" + role + "|0012345678901234|Jumlah Pajak:1>5",
                              "I|budi|" + role + "|0012345678901234|NPWP:>0012345678901234;Nama Wajib Pajak:>Ana;Jumlah Pajak:>1"}));

        // A user's password: that it changed, never its hash.
        TTable users;
        openUsers(users);
        session::setSignedInUser(QStringLiteral("siti"));
        users.Append();
        users.FieldByName("Nama")->setAsString("Budi");
        users.FieldByName("Username")->setAsString("budi");
        users.FieldByName("Password")->setAsString("rahasia");
        users.Post();
        QCOMPARE(entries("tUser"), QStringList({"I|siti|" + role + "|budi|Nama:>Budi;Username:>budi;Password:*"}));
        const QString hash = place.query("SELECT \"Password\" FROM \"tUser\"").value(0);
        QVERIFY(hash.startsWith("$argon2id$"));
        QVERIFY(!history::read("ZR", {}).value(0).changes.contains(hash.mid(10, 20)));
        QVERIFY(!history::read("ZR", {}).value(0).changes.contains("rahasia"));
        QCOMPARE(checkProblems(place), QStringList());
    }

    // Another program (the sqlite3 shell, psql) is recorded too; it names no user of ours.
    void otherProgramsAreRecorded_data() { places::driverRows(); }
    void otherProgramsAreRecorded()
    {
        PLACE(place);
        QCOMPARE(otherProgram(place, "tWajibPajak.db",
                              "INSERT INTO \"tWajibPajak\" VALUES ('100', 'Ana', '1'); "
                              "UPDATE \"tWajibPajak\" SET \"Nama Wajib Pajak\" = 'Ani' WHERE \"NPWP\" = '100'; "
                              "DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" = '100';"),
                 QString());
        const QString role = roleOf(place);
        QCOMPARE(entries("tWajibPajak", "100"), QStringList({"D||" + role + "|100|NPWP:100>;Nama Wajib Pajak:Ani>;Jumlah Pajak:1>",
                                                             "U||" + role + "|100|Nama Wajib Pajak:Ana>Ani",
                                                             "I||" + role + "|100|NPWP:>100;Nama Wajib Pajak:>Ana;Jumlah Pajak:>1"}));
        QVERIFY(history::whoText(history::read("ZR", {}).value(0)).startsWith("(another program)"));
        // The shell's entries wait for this program's next store to be sealed; check says so.
        if (place.driver() == QLatin1String("sqlite")) {
            const QStringList notes = maintenance::check("ZR", schema::taxpayers()).history;
            QVERIFY2(notes.join(' ').contains("3 record history entries written by another program are not sealed yet"),
                     qPrintable(notes.join('\n')));
            TTable t;
            fixture::openTaxpayers(t);
            storeTaxpayer(t, "200", "Budi", "2");
            QCOMPARE(maintenance::check("ZR", schema::taxpayers()).history, QStringList());
        }
        QCOMPARE(checkProblems(place), QStringList());
    }

    // No writer can change or remove an entry: the triggers refuse it on the files and to the
    // server's owner; a desk's role has no right on the table at all.
    void entriesCannotBeChanged_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("sql");
        for (const QString& driver : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
            if (driver == "sqlite" && !qEnvironmentVariableIsEmpty("PAJAK_TEST_ISOLATION")) continue;
            QTest::newRow(qPrintable(driver + " update")) << driver << "UPDATE pajak_history SET who = 'someone'";
            QTest::newRow(qPrintable(driver + " update changes")) << driver << "UPDATE pajak_history SET changes = '[]'";
            QTest::newRow(qPrintable(driver + " delete")) << driver << "DELETE FROM pajak_history";
        }
        QTest::newRow("postgresql truncate") << "postgresql"
                                             << "TRUNCATE pajak_history";
    }
    void entriesCannotBeChanged()
    {
        PLACE(place);
        QFETCH(QString, sql);
        {
            TTable t;
            fixture::openTaxpayers(t);
            storeTaxpayer(t, "100", "Ana", "1");
        }
        const QStringList before = entries("tWajibPajak");
        QCOMPARE(before.size(), 1);
        QVERIFY(otherProgram(place, "tWajibPajak.db", sql).contains("the record history cannot be changed"));
        QCOMPARE(entries("tWajibPajak"), before);
        if (place.driver() == QLatin1String("postgresql")) {
            // A desk's role that may store the records: the history stays out of its reach.
            auto& server = static_cast<places::ServerPlace&>(place);
            QCOMPARE(place.exec("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'desk') THEN "
                                "CREATE ROLE desk LOGIN; END IF; END $$"),
                     QString());
            QCOMPARE(place.exec("GRANT SELECT, INSERT, UPDATE, DELETE ON \"tWajibPajak\", \"tUser\" TO desk"), QString());
            pg::Connection desk(places::cluster().uri("desk", server.database()), "the desk");
            const QString refused = errorOf([&] { desk.exec(sql); });
            QVERIFY2(refused.contains("permission denied"), qPrintable(refused));
            QVERIFY(errorOf([&] { desk.exec("SELECT * FROM pajak_history"); }).contains("permission denied"));
            // Yet it stores, and the history records it, with its role; it reads through the function.
            desk.exec("BEGIN");
            desk.exec("SELECT set_config('pajak.who', 'dewi', true)");
            desk.exec("UPDATE \"tWajibPajak\" SET \"Jumlah Pajak\" = '2'");
            desk.exec("COMMIT");
            QCOMPARE(entries("tWajibPajak").value(0), QString("U|dewi|desk|100|Jumlah Pajak:1>2"));
            QCOMPARE(desk.exec("SELECT count(*) FROM pajak_history_read('tWajibPajak', '100', NULL, 0)").text(0, 0), QString("2"));
            // A note is the owner's alone: a desk's would say anything under any name.
            const QString note = errorOf([&] { desk.exec("SELECT pajak_history_note('tWajibPajak', 'import from x', 3)"); });
            QVERIFY2(note.contains("permission denied"), qPrintable(note));
            QCOMPARE(entries("tWajibPajak").value(0), QString("U|dewi|desk|100|Jumlah Pajak:1>2"));
        }
    }

    // An entry changed or removed behind the triggers' backs breaks its record's chain; check
    // names the first entry that no longer follows.
    void brokenChainIsFound_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("tamper"); // with the entries' numbers as %1 (first), %2, %3
        QTest::addColumn<int>("broken");     // 1-based: which of the three entries is named
        for (const QString& driver : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
            if (driver == "sqlite" && !qEnvironmentVariableIsEmpty("PAJAK_TEST_ISOLATION")) continue;
            const QString id = driver == "sqlite" ? "seq" : "id";
            QTest::newRow(qPrintable(driver + " amount changed"))
                << driver << "UPDATE pajak_history SET changes = replace(changes, '\"5\"', '\"9\"') WHERE " + id + " = %2" << 2;
            QTest::newRow(qPrintable(driver + " who changed")) << driver << "UPDATE pajak_history SET who = 'x' WHERE " + id + " = %1" << 1;
            QTest::newRow(qPrintable(driver + " entry removed")) << driver << "DELETE FROM pajak_history WHERE " + id + " = %2" << 3;
            QTest::newRow(qPrintable(driver + " resealed alone"))
                << driver
                << "UPDATE pajak_history SET hash = CASE WHEN substr(hash, 1, 1) = '0' THEN '1' ELSE '0' END || substr(hash, 2) WHERE " + id
                       + " = %3"
                << 3;
        }
    }
    void brokenChainIsFound()
    {
        PLACE(place);
        QFETCH(QString, tamper);
        QFETCH(int, broken);
        {
            TTable t;
            fixture::openTaxpayers(t);
            storeTaxpayer(t, "100", "Ana", "1");
            storeTaxpayer(t, "200", "Budi", "1");
            editAmount(t, "100", "5");
            editAmount(t, "100", "6");
        }
        QCOMPARE(checkProblems(place), QStringList());
        QList<qint64> ids;
        history::Query q{QStringLiteral("tWajibPajak"), QStringLiteral("100"), {}, 0};
        for (const history::Entry& e : history::read("ZR", q)) ids.prepend(e.seq);
        QCOMPARE(ids.size(), 3);
        const bool sqlite = place.driver() == QLatin1String("sqlite");
        // What a person with the file, or the server's owner, can do: the triggers set aside.
        QCOMPARE(place.exec(sqlite ? "DROP TRIGGER pajak_history_keep" : "ALTER TABLE pajak_history DISABLE TRIGGER USER"), QString());
        if (sqlite) QCOMPARE(place.exec("DROP TRIGGER pajak_history_kept"), QString());
        QCOMPARE(otherProgram(place, "tWajibPajak.db",
                              QString(tamper)
                                  .replace("%1", QString::number(ids[0]))
                                  .replace("%2", QString::number(ids[1]))
                                  .replace("%3", QString::number(ids[2]))),
                 QString());
        const QString expected = QString("tWajibPajak%1: the record history was changed: its entry %2 does not follow from "
                                         "the entries before it")
                                     .arg(sqlite ? ".db" : "")
                                     .arg(ids[broken - 1]);
        QCOMPARE(checkProblems(place), QStringList({expected}));
        // The tool's check fails with it; on table files a backup still takes the file, evidence and all.
        QProcess p;
        p.start(PAJAK_BIN_DIR "/pajak-data", {"check"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(QString::fromLocal8Bit(p.readAllStandardError()).contains(expected), "check did not name the entry");
        if (sqlite) {
            QTemporaryDir backup;
            QVERIFY(!maintenance::backup("ZR", backup.filePath("copy")).isEmpty());
        }
    }

    // The data tool is recorded under the login name: one summary entry for a bulk change on
    // the files, an entry per record on the server (its trigger writes them); it prints them.
    // A restore brings the records back, not the history: every entry made after the backup
    // stays, the restore is one entry more, and the chains still hold for the next store.
    void restoreKeepsTheHistory_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
    }
    void restoreKeepsTheHistory()
    {
        PLACE(place);
        const SignedOut out;
        {
            TTable t;
            fixture::openTaxpayers(t);
            storeTaxpayer(t, "0012345678901234", "Ana", "1");
        }
        QTemporaryDir backup;
        QVERIFY(!maintenance::backup("ZR", backup.filePath("copy")).isEmpty());
        {
            TTable t;
            fixture::openTaxpayers(t);
            editAmount(t, "0012345678901234", "5");
        }
        QVERIFY(!maintenance::restore("ZR", backup.filePath("copy")).isEmpty());
        QCOMPARE(place.query("SELECT \"Jumlah Pajak\" FROM \"tWajibPajak\""), QStringList({"1"}));
        const QList<history::Entry> all = history::read("ZR", history::Query{QStringLiteral("tWajibPajak"), {}, {}, 0});
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].kind, QStringLiteral("B"));
        QVERIFY2(all[0].changes.contains("restore from"), qPrintable(all[0].changes));
        const QString login = session::loginName();
        QCOMPARE(described(all[1]), "U|" + login + "||0012345678901234|Jumlah Pajak:1>5");
        QCOMPARE(all[2].kind, QStringLiteral("I"));
        QCOMPARE(checkProblems(place), QStringList());

        TTable t;
        fixture::openTaxpayers(t);
        editAmount(t, "0012345678901234", "9");
        QCOMPARE(entries("tWajibPajak", "0012345678901234").value(0), "U|" + login + "||0012345678901234|Jumlah Pajak:1>9");
        QCOMPARE(checkProblems(place), QStringList());
    }

    void toolIsRecorded_data() { places::driverRows(); }
    void toolIsRecorded()
    {
        PLACE(place);
        place.addTaxpayers({"123456789012345|Ana|1"});
        QTemporaryDir dir;
        QFile list(dir.filePath("npwp.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("123456789012345\n");
        list.close();
        QProcess p;
        p.start(PAJAK_BIN_DIR "/pajak-data", {"npwp16", "--prefix-zero", list.fileName()});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString login = session::loginName(), role = roleOf(place);
        if (place.driver() == QLatin1String("sqlite")) QCOMPARE(entries("tWajibPajak").value(0), "B|" + login + "|||npwp16: NPWP changed:>1");
        // An entry per record on both stores: the new NPWP's trail goes back to the record's insert.
        QCOMPARE(entries("tWajibPajak", "0123456789012345"),
                 QStringList({"U|" + login + "|" + role + "|0123456789012345|NPWP:123456789012345>0123456789012345",
                              "I||" + role + "|123456789012345|NPWP:>123456789012345;Nama Wajib Pajak:>Ana;Jumlah Pajak:>1"}));
        p.start(PAJAK_BIN_DIR "/pajak-data", {"history"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QVERIFY2(out.contains(login) && out.contains("(another program)"), qPrintable(out));
        QCOMPARE(checkProblems(place), QStringList());
    }

    // A bulk write (import, copy) names its maker in every entry it leaves: the summary, and
    // on a server the entry each COPY statement leaves by itself.
    void bulkWriteNamesWho_data() { places::driverRows(); }
    void bulkWriteNamesWho()
    {
        PLACE(place);
        const SignedOut out;
        session::setSignedInUser(QStringLiteral("budi"));
        {
            const auto writer = bulk::openWriter(QStringLiteral("ZR"), {{&schema::taxpayers(), "taxpayers"}}, QStringLiteral("the test"));
            writer->add(0, {"0012345678901234", "Ana", "1"}, 1);
            writer->commit({QStringLiteral("import from lama")});
        }
        const QList<history::Entry> all = history::read("ZR", {});
        QVERIFY(!all.isEmpty());
        for (const history::Entry& e : all) QVERIFY2(e.who == QLatin1String("budi"), qPrintable(described(e)));
        QCOMPARE(described(all.first()), "B|budi|" + roleOf(place) + "||import from lama:>1");
        QCOMPARE(checkProblems(place), QStringList());
        // Printed with its count; a statement's entry, which has none, without one.
        QProcess p;
        p.start(PAJAK_BIN_DIR "/pajak-data", {"history"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString printed = QString::fromLocal8Bit(p.readAllStandardOutput());
        QVERIFY2(printed.contains("\n    import from lama: 1 records\n"), qPrintable(printed));
        QVERIFY2(!printed.contains(":  records"), qPrintable(printed));
        if (place.driver() != QLatin1String("sqlite")) QVERIFY2(printed.contains("\n    insert\n"), qPrintable(printed));
    }

    // A location made before the history: it opens and stores as before, check says what it
    // lacks, and upgrade adds it.
    void upgradeAddsHistory()
    {
        if (!qEnvironmentVariableIsEmpty("PAJAK_TEST_ISOLATION")) QSKIP("table files only");
        fixture::Location old(false);
        for (const schema::TableDef& def : schema::all())
            QCOMPARE(fixture::exec(old.path(def.fileName), schema::createStatement(def)), QString());
        const QStringList notes = maintenance::check("ZR", schema::taxpayers()).history;
        QVERIFY2(notes.contains("tWajibPajak.db: keeps no record history; add it with: pajak-data upgrade"), qPrintable(notes.join('\n')));
        {
            TTable t;
            fixture::openTaxpayers(t);
            storeTaxpayer(t, "100", "Ana", "1");
        }
        QVERIFY(errorOf([] { history::read("ZR", {}); }).contains("keeps no record history yet"));
        QCOMPARE(upgrade::addHistory("ZR").done, QStringList({"tUser.db: record history added (every change from now on)",
                                                              "tWajibPajak.db: record history added (every change from now on)"}));
        QCOMPARE(upgrade::addHistory("ZR").done, QStringList({"tUser.db: record history already present, not changed",
                                                              "tWajibPajak.db: record history already present, not changed"}));
        {
            TTable t;
            fixture::openTaxpayers(t);
            editAmount(t, "100", "2");
        }
        // The records that were there say so in one entry: they have none of their own.
        QCOMPARE(entries("tWajibPajak"), QStringList({"U|" + session::loginName() + "||100|Jumlah Pajak:1>2",
                                                      "B|" + session::loginName() + "|||upgrade: record history begun:>1"}));
        // What else it lacks (the name index) is upgrade's other work; the history is there.
        QCOMPARE(maintenance::check("ZR", schema::taxpayers()).history, QStringList());
        QCOMPARE(maintenance::check("ZR", schema::taxpayers()).problems, QStringList());
    }
};

QTEST_GUILESS_MAIN(TstHistory)
#include "tst_history.moc"
