// The record history against those who would hide a change: a desk's role on the server with
// exactly the rights the README gives it (and CREATE on public, which an administrator may
// give, or an older server gave everyone), and someone holding the table files. Each attempt
// ends in a refusal, or in an entry, or in a line of `check` that names the record; never in
// a silent pass.

#include "PerStore.h"
#include "RunTool.h"

#include "data/History.h"
#include "data/Session.h"
#include "data/Table.h"
#include "data/postgres/Pg.h"

#include <QTest>

using namespace pajak;
using fixture::errorOf;
using runtool::Run;
using runtool::tool;

namespace {

const QString kDesk = QStringLiteral("tamper_desk");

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

void storeTaxpayer(const QString& npwp, const QString& name, const QString& amount)
{
    TTable t;
    fixture::openTaxpayers(t);
    t.Append();
    t.FieldByName("NPWP")->setAsString(npwp);
    t.FieldByName("Nama Wajib Pajak")->setAsString(name);
    t.FieldByName("Jumlah Pajak")->setAsString(amount);
    t.Post();
}

void editAmount(const QString& npwp, const QString& amount)
{
    TTable t;
    fixture::openTaxpayers(t);
    t.First();
    while (t.FieldByName("NPWP")->AsString() != npwp) t.Next();
    t.Edit();
    t.FieldByName("Jumlah Pajak")->setAsString(amount);
    t.Post();
}

// A desk's role on the place's database with the README's rights, and CREATE on public.
std::unique_ptr<pg::Connection> deskOn(places::ServerPlace& server)
{
    server.exec(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                               "CREATE ROLE %1 LOGIN; END IF; END $$")
                    .arg(kDesk));
    for (const QString& grant : {QStringLiteral("GRANT SELECT, INSERT, UPDATE ON \"tUser\", \"tWajibPajak\" TO %1"),
                                 QStringLiteral("GRANT SELECT ON pajak_changes TO %1"), QStringLiteral("GRANT SELECT ON \"tSetting\" TO %1"),
                                 QStringLiteral("GRANT CREATE ON SCHEMA public TO %1")}) {
        const QString error = server.exec(grant.arg(kDesk));
        if (!error.isEmpty()) qWarning("%s: %s", qPrintable(grant), qPrintable(error));
    }
    return std::make_unique<pg::Connection>(places::cluster().uri(kDesk, server.database()), QStringLiteral("the desk"));
}

// `pajak-data check` on the location: its exit status and what it said, both streams.
Run check() { return tool({QStringLiteral("check")}); }

// The table file of the place, as someone holding it would open it with the sqlite3 shell:
// the history's own guard set aside for the statements, then put back as it was.
QString behindTheTriggers(places::Place& place, const QString& sql)
{
    const QString file = static_cast<places::SqlitePlace&>(place).location().path(QStringLiteral("tWajibPajak.db"));
    QStringList guards;
    for (const QString& name : {QStringLiteral("pajak_history_keep"), QStringLiteral("pajak_history_kept")})
        guards << fixture::query(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(name)).value(0);
    return fixture::exec(file, QStringLiteral("BEGIN; DROP TRIGGER pajak_history_keep; DROP TRIGGER pajak_history_kept; %1; %2; %3; COMMIT")
                                   .arg(sql, guards.value(0), guards.value(1)));
}

QString taxpayersFile(places::Place& place)
{
    return static_cast<places::SqlitePlace&>(place).location().path(QStringLiteral("tWajibPajak.db"));
}


// Every function of the schema that runs as the owner runs on pg_catalog alone, and a desk
// may run only those that serve it: the history's read function and sign-in's count of wrong
// tries.
void definersServeOnlyTheirOwn(places::Place& place)
{
    const QStringList definers = place.query(
        QStringLiteral("SELECT p.proname, has_function_privilege('%1', p.oid, 'EXECUTE'), coalesce(array_to_string(p.proconfig, ' '), '') "
                       "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public' AND p.prosecdef "
                       "ORDER BY 1")
            .arg(kDesk));
    QVERIFY(definers.size() >= 3);
    for (const QString& row : definers) {
        const QStringList cols = row.split('|');
        const bool serves = cols[0] == history::readFunction() || cols[0] == QLatin1String("pajak_signin_try");
        QVERIFY2((cols[1] == "t") == serves, qPrintable(row));
        QVERIFY2(cols[2] == "search_path=pg_catalog, pg_temp", qPrintable(row));
    }
}

void fileRow()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
}

} // namespace

class TstTamper : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { session::setSignedInUser({}); }

    // --- the server ---------------------------------------------------------------------

    // The bulk load's flag set by a desk: its change is refused, or entered row by row as any
    // other; never left to one summary nobody can trace to the record.
    void aDeskLoadFlagHidesNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("statement");
        QTest::newRow("a taxpayer's amount") << "tWajibPajak"
                                             << "100"
                                             << "UPDATE \"tWajibPajak\" SET \"Jumlah Pajak\" = '9' WHERE \"NPWP\" = '100'";
        QTest::newRow("another user's password") << "tUser"
                                                 << "ana"
                                                 << "UPDATE \"tUser\" SET \"Password\" = (SELECT \"Password\" FROM \"tUser\" "
                                                    "WHERE \"Username\" = 'budi') WHERE \"Username\" = 'ana'";
        QTest::newRow("a record added") << "tWajibPajak"
                                        << "300"
                                        << "INSERT INTO \"tWajibPajak\" VALUES ('300', 'Siluman', '1')";
    }
    void aDeskLoadFlagHidesNothing()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, statement);
        auto place = places::make(QStringLiteral("postgresql"));
        if (!place->ok()) QSKIP(qPrintable(place->error()));
        auto& server = static_cast<places::ServerPlace&>(*place);
        storeTaxpayer("100", "Ana", "1");
        QCOMPARE(place->exec("INSERT INTO \"tUser\" VALUES ('Ana', 'ana', '$argon2id$ana'), ('Budi', 'budi', '$argon2id$budi')"), QString());
        const qsizetype before = entries(table, key).size();
        const auto desk = deskOn(server);
        const QString refused = errorOf([&] {
            desk->exec("BEGIN");
            desk->exec("SET LOCAL pajak.load = 'on'");
            desk->exec(statement);
            desk->exec("COMMIT");
        });
        if (!refused.isEmpty()) {
            desk->exec("ROLLBACK");
            QCOMPARE(entries(table, key).size(), before);
            return;
        }
        const QStringList after = entries(table, key);
        QCOMPARE(after.size(), before + 1);
        QVERIFY2(after.first().split('|').value(2) == kDesk, qPrintable(after.first()));
        QVERIFY2(after.first().startsWith('I') || after.first().startsWith('U'), qPrintable(after.first()));
    }

    // Every function that runs as the owner is run only by whom it serves: desks keep the
    // read function alone; each runs on pg_catalog first, whatever the caller's path.
    void definerFunctionsServeOnlyTheirOwn()
    {
        auto place = places::make(QStringLiteral("postgresql"));
        if (!place->ok()) QSKIP(qPrintable(place->error()));
        auto& server = static_cast<places::ServerPlace&>(*place);
        const auto desk = deskOn(server);
        definersServeOnlyTheirOwn(*place);
        // The owner alone writes a note: a desk's would say anything under any name.
        const QString note = errorOf([&] { desk->exec("SELECT pajak_history_note('tWajibPajak', 'restored from /backup/2020', 0)"); });
        QVERIFY2(note.contains("permission denied"), qPrintable(note));
        const QString seal = errorOf([&] { desk->exec("SELECT pajak_history_seal('tWajibPajak', 'U', '100', '[]')"); });
        QVERIFY2(seal.contains("permission denied"), qPrintable(seal));
        QCOMPARE(entries("tWajibPajak"), QStringList());
        // Reading stays open to it.
        QCOMPARE(desk->exec("SELECT count(*) FROM pajak_history_read('tWajibPajak', NULL, NULL, 0)").text(0, 0), QString("0"));
    }

    // A server whose functions and triggers an earlier version made (on the tables' schema's
    // path, the note open to every role, the load flag honoured from anyone): the upgrade
    // brings them up to date in place, keeping the entries.
    void anEarlierServerIsHardenedByUpgrade()
    {
        auto place = places::make(QStringLiteral("postgresql"));
        if (!place->ok()) QSKIP(qPrintable(place->error()));
        auto& server = static_cast<places::ServerPlace&>(*place);
        storeTaxpayer("100", "Ana", "1");
        QString old;
        QVERIFY(places::cluster().psql(server.database(),
            "ALTER FUNCTION pajak_history_note(text, text, bigint) SET search_path = public, pg_temp;"
            "GRANT EXECUTE ON FUNCTION pajak_history_note(text, text, bigint) TO PUBLIC;"
            "ALTER FUNCTION pajak_history_twajibpajak() SET search_path = public, pg_temp;"
            "ALTER FUNCTION pajak_history_read(text, text, text, int) SET search_path = public, pg_temp;"
            "ALTER FUNCTION pajak_note_change() SET search_path = public, pg_temp;"
            "DROP TRIGGER pajak_history ON \"tWajibPajak\"; DROP TRIGGER pajak_history_load ON \"tWajibPajak\";"
            "CREATE TRIGGER pajak_history AFTER INSERT OR UPDATE OR DELETE ON \"tWajibPajak\" FOR EACH ROW "
            "WHEN (current_setting('pajak.load', true) IS DISTINCT FROM 'on') EXECUTE FUNCTION pajak_history_twajibpajak();"
            "CREATE TRIGGER pajak_history_load AFTER INSERT OR UPDATE OR DELETE ON \"tWajibPajak\" FOR EACH STATEMENT "
            "WHEN (current_setting('pajak.load', true) = 'on') EXECUTE FUNCTION pajak_history_twajibpajak();", &old));
        const Run up = tool({"upgrade"});
        QVERIFY2(up.code == 0, qPrintable(up.err));
        definersServeOnlyTheirOwn(*place);
        QCOMPARE(entries("tWajibPajak", "100").size(), 1);
        const auto desk = deskOn(server);
        desk->exec("BEGIN");
        desk->exec("SET LOCAL pajak.load = 'on'");
        desk->exec("UPDATE \"tWajibPajak\" SET \"Jumlah Pajak\" = '9' WHERE \"NPWP\" = '100'");
        desk->exec("COMMIT");
        QCOMPARE(entries("tWajibPajak", "100").value(0), QStringLiteral("U||%1|100|Jumlah Pajak:1>9").arg(kDesk));
        QCOMPARE(check().code, 0);
    }

    // Functions named like the built-ins the history's functions call, planted in public by a
    // desk: none of them runs as the owner while the desk stores, reads, and the owner checks.
    void plantedBuiltinsNeverRunAsOwner()
    {
        auto place = places::make(QStringLiteral("postgresql"));
        if (!place->ok()) QSKIP(qPrintable(place->error()));
        auto& server = static_cast<places::ServerPlace&>(*place);
        storeTaxpayer("100", "Ana", "1");
        const auto desk = deskOn(server);
        desk->exec("CREATE TABLE public.planted_ran (fn text, as_role text)");
        desk->exec("GRANT INSERT ON public.planted_ran TO PUBLIC");
        // Each planted function notes who runs it, and answers as the built-in does, so that
        // nothing but the note tells it ran.
        const QStringList planted{
            "nextval(text) RETURNS bigint|pg_catalog.nextval($1::regclass)",
            "nextval(character varying) RETURNS bigint|pg_catalog.nextval($1::regclass)",
            "json_build_array(text, character varying, character varying) RETURNS json|pg_catalog.json_build_array($1, $2, $3)",
            "json_build_array(text, text, text) RETURNS json|pg_catalog.json_build_array($1, $2, $3)",
            "json_build_array(text, text, text, integer) RETURNS json|pg_catalog.json_build_array($1, $2, $3, $4)",
            "convert_to(text, text) RETURNS bytea|pg_catalog.convert_to($1, $2::name)",
            "sha256(text) RETURNS bytea|pg_catalog.sha256(pg_catalog.convert_to($1, 'UTF8'))",
            "digest(text, text) RETURNS bytea|pg_catalog.sha256(pg_catalog.convert_to($1, 'UTF8'))",
            "concat_ws(text, text, text, text) RETURNS text|pg_catalog.concat_ws($1, $2, $3, $4)",
            "concat_ws(text, text) RETURNS text|pg_catalog.concat_ws($1, $2)",
            "current_setting(character varying, boolean) RETURNS text|pg_catalog.current_setting($1::text, $2)",
            "set_config(character varying, character varying, boolean) RETURNS text|pg_catalog.set_config($1::text, $2::text, $3)",
            "to_char(timestamp without time zone, character varying) RETURNS text|pg_catalog.to_char($1, $2::text)",
            "lower(character varying) RETURNS text|pg_catalog.lower($1::text)",
            "now() RETURNS timestamp with time zone|pg_catalog.now()",
            "clock_timestamp() RETURNS timestamp with time zone|pg_catalog.clock_timestamp()",
        };
        for (const QString& p : planted) {
            const QString signature = p.section('|', 0, 0), body = p.section('|', 1);
            const QString name = signature.section('(', 0, 0);
            const QString error = errorOf([&] {
                desk->exec(QStringLiteral("CREATE FUNCTION public.%1 LANGUAGE plpgsql AS $p$ BEGIN "
                                          "INSERT INTO public.planted_ran VALUES ('%2', current_user); RETURN %3; END $p$")
                               .arg(signature, name, body));
            });
            QVERIFY2(error.isEmpty(), qPrintable(signature + ": " + error));
        }
        desk->exec("BEGIN");
        desk->exec("SELECT pg_catalog.set_config('pajak.who', 'dewi', true)");
        desk->exec("UPDATE \"tWajibPajak\" SET \"Jumlah Pajak\" = '2' WHERE \"NPWP\" = '100'");
        desk->exec("INSERT INTO \"tWajibPajak\" VALUES ('200', 'Budi', '3')");
        desk->exec("INSERT INTO \"tUser\" VALUES ('Cici', 'cici', '')");
        desk->exec("COMMIT");
        desk->exec("SELECT count(*) FROM pajak_history_read('tWajibPajak', '100', NULL, 0)");
        desk->exec("SELECT count(*) FROM pajak_history_read('tWajibPajak', NULL, NULL, 0)");
        // The owner's own work meanwhile: a store of the program, the history read, a check.
        editAmount("100", "4");
        QCOMPARE(entries("tWajibPajak", "100").size(), 3);
        const Run checked = check();
        QCOMPARE(place->query(QStringLiteral("SELECT fn || ' as ' || as_role FROM public.planted_ran WHERE as_role <> '%1' ORDER BY 1")
                                  .arg(kDesk)),
                 QStringList());
        QVERIFY2(checked.code == 0, qPrintable(checked.err));
        QCOMPARE(place->query(QStringLiteral("SELECT has_table_privilege('%1', 'pajak_history', 'DELETE')").arg(kDesk)), QStringList("f"));
    }

    // --- table files ----------------------------------------------------------------------

    // A record's newest entries deleted: check names the record, whose stored values no longer
    // follow from its last entry; the numbers of the deleted entries are not given again.
    void deletedNewestEntriesAreNamed_data() { fileRow(); }
    void deletedNewestEntriesAreNamed()
    {
        PLACE(place);
        storeTaxpayer("100", "Ana", "1");
        storeTaxpayer("200", "Budi", "1");
        editAmount("100", "2");
        editAmount("100", "3");
        QCOMPARE(check().code, 0);
        const QString file = taxpayersFile(place);
        const QStringList deleted = fixture::query(file, "SELECT seq FROM pajak_history WHERE key = '100' ORDER BY seq DESC LIMIT 2");
        QCOMPARE(behindTheTriggers(place, "DELETE FROM pajak_history WHERE key = '100' AND seq >= " + deleted.last()), QString());
        const Run r = check();
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("100"), qPrintable(r.err));
        QVERIFY2(!r.err.contains("200"), qPrintable(r.err));
        // A record without any entry of its own is named too.
        QCOMPARE(behindTheTriggers(place, "DELETE FROM pajak_history WHERE key = '200'"), QString());
        QVERIFY2(check().err.contains("200"), qPrintable(check().err));
        // The next entry is numbered past every one given before.
        storeTaxpayer("300", "Cici", "1");
        const QStringList newest = fixture::query(file, "SELECT seq FROM pajak_history WHERE key = '300'");
        QVERIFY2(newest.value(0).toLongLong() > deleted.first().toLongLong(), qPrintable(newest.value(0) + " after " + deleted.first()));
    }

    // The newest sealed entry edited and its seal cleared: not an entry "waiting to be
    // sealed", since one sealed after it is there; check names its record and Pajak's next
    // store leaves it unsealed.
    void aClearedSealIsTampering_data() { fileRow(); }
    void aClearedSealIsTampering()
    {
        PLACE(place);
        storeTaxpayer("100", "Ana", "1");
        editAmount("100", "5");
        storeTaxpayer("200", "Budi", "1");
        const QString file = taxpayersFile(place);
        const QString forged = fixture::query(file, "SELECT max(seq) FROM pajak_history WHERE key = '100'").value(0);
        QCOMPARE(behindTheTriggers(place, "UPDATE pajak_history SET changes = '[[\"Jumlah Pajak\",\"1\",\"9\"]]', hash = NULL WHERE seq = " + forged),
                 QString());
        QCOMPARE(fixture::exec(file, "UPDATE \"tWajibPajak\" SET \"Jumlah Pajak\" = '9' WHERE \"NPWP\" = '100'"), QString());
        // The shell's own store is entered and waits for its seal: that alone is no fault.
        const Run r = check();
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("100"), qPrintable(r.err));
        storeTaxpayer("300", "Cici", "1");
        QCOMPARE(fixture::query(file, "SELECT hash IS NULL FROM pajak_history WHERE seq = " + forged), QStringList("1"));
        QCOMPARE(check().code, 1);
    }

    // A file whose history an earlier version made, numbered so that the numbers of deleted
    // newest entries came again: check says so, upgrade brings it up to date keeping every
    // entry and its seal, and the numbers go on past the highest ever given.
    void anEarlierHistoryIsRenumberedByUpgrade_data() { fileRow(); }
    void anEarlierHistoryIsRenumberedByUpgrade()
    {
        PLACE(place);
        storeTaxpayer("100", "Ana", "1");
        editAmount("100", "2");
        const QString file = taxpayersFile(place);
        // As the earlier version made it: no AUTOINCREMENT.
        QCOMPARE(fixture::exec(file, "PRAGMA legacy_alter_table = ON; BEGIN; "
                                     "CREATE TABLE h2 (seq INTEGER PRIMARY KEY, at TEXT NOT NULL, who TEXT, role TEXT, table_name TEXT NOT NULL, "
                                     "kind TEXT NOT NULL, key TEXT, changes TEXT NOT NULL, hash TEXT); "
                                     "INSERT INTO h2 SELECT * FROM pajak_history; DROP TABLE pajak_history; ALTER TABLE h2 RENAME TO pajak_history; "
                                     "CREATE INDEX pajak_history_key ON pajak_history (table_name, key, seq); "
                                     "CREATE TRIGGER pajak_history_kept BEFORE DELETE ON pajak_history BEGIN SELECT RAISE(ABORT, 'no'); END; "
                                     "CREATE TRIGGER pajak_history_keep BEFORE UPDATE ON pajak_history WHEN OLD.hash IS NOT NULL "
                                     "BEGIN SELECT RAISE(ABORT, 'no'); END; COMMIT"),
                 QString());
        const QStringList before = entries("tWajibPajak");
        Run r = check();
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("numbers its entries as an earlier version did"), qPrintable(r.out));
        r = tool({"upgrade"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("tWajibPajak.db: record history brought up to date"), qPrintable(r.out));
        QCOMPARE(entries("tWajibPajak"), before);
        r = check();
        QCOMPARE(r.code, 0);
        QVERIFY2(!r.out.contains("earlier version"), qPrintable(r.out));
        const QString top = fixture::query(file, "SELECT max(seq) FROM pajak_history").value(0);
        QCOMPARE(behindTheTriggers(place, "DELETE FROM pajak_history WHERE seq = " + top), QString());
        storeTaxpayer("200", "Budi", "1");
        QVERIFY(fixture::query(file, "SELECT seq FROM pajak_history WHERE key = '200'").value(0).toLongLong() > top.toLongLong());
    }

    // What a bulk command did is no tampering: a restore brings older texts back under the
    // records' newer entries, an import adds records without entries of their own; the
    // comparison goes on from the command's summary.
    void aRestoreIsNoTampering_data() { fileRow(); }
    void aRestoreIsNoTampering()
    {
        PLACE(place);
        storeTaxpayer("100", "Ana", "1");
        QTemporaryDir backup;
        Run r = tool({"backup", backup.filePath("b")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        editAmount("100", "2");
        storeTaxpayer("200", "Budi", "1");
        r = tool({"restore", backup.filePath("b")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = check();
        QVERIFY2(r.code == 0, qPrintable(r.err));
        {
            TTable t;
            fixture::openTaxpayers(t);
            t.First();
            t.Edit();
            t.FieldByName("Nama Wajib Pajak")->setAsString("Ana Baru");
            t.Post();
        }
        r = check();
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }

    // A row left in pajak_who by another program (with the bulk flag, which silences the
    // triggers): check reports it, and Pajak's next write takes it away, so that the
    // programs after it are entered again.
    void aLeftoverWhoRowIsReportedAndRemoved_data() { fileRow(); }
    void aLeftoverWhoRowIsReportedAndRemoved()
    {
        PLACE(place);
        storeTaxpayer("100", "Ana", "1");
        const QString file = taxpayersFile(place);
        QCOMPARE(fixture::exec(file, "INSERT INTO pajak_who (id, who, bulk) VALUES (1, 'siapa', 1)"), QString());
        const Run r = check();
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("pajak_who"), qPrintable(r.err));
        storeTaxpayer("200", "Budi", "1");
        QCOMPARE(fixture::query(file, "SELECT count(*) FROM pajak_who"), QStringList("0"));
        QCOMPARE(fixture::exec(file, "UPDATE \"tWajibPajak\" SET \"Jumlah Pajak\" = '7' WHERE \"NPWP\" = '100'"), QString());
        QCOMPARE(entries("tWajibPajak", "100").value(0), QString("U|||100|Jumlah Pajak:1>7"));
    }
};

QTEST_GUILESS_MAIN(TstTamper)
#include "tst_tamper.moc"
