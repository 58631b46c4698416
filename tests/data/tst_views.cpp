// The view rules on both stores: every case runs once on the embedded table files and once on
// a PostgreSQL server, and must give the same records, order, states and error texts.

#include "PerStore.h"

#include "data/Table.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace pajak;
using fixture::errorOf;

namespace {

QStringList sortedByCodePoint(QStringList keys)
{
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return keys;
}

// The taxpayers' table as the messages name it: the table file, or on a server its table.
QString taxpayersShown(const places::Place& place)
{
    return place.driver() == QLatin1String("sqlite") ? QStringLiteral("tWajibPajak.db") : QStringLiteral("tWajibPajak");
}

QStringList column(const QStringList& rows, int i)
{
    QStringList out;
    for (const QString& r : rows) out << r.section(QLatin1Char('|'), i, i);
    return out;
}

} // namespace

class TstViews : public QObject {
    Q_OBJECT
private slots:
    void init() { TTable::setBusyTimeout(5000); }

    void openAndNavigate_data() { places::driverRows(); }
    void openAndNavigate();
    void orderIsByCodePoint_data() { places::driverRows(); }
    void orderIsByCodePoint();
    void storesKeepKeyOrder_data() { places::driverRows(); }
    void storesKeepKeyOrder();
    void emptyTextsAndCuts_data() { places::driverRows(); }
    void emptyTextsAndCuts();
    void keyViolationNamesValue_data() { places::driverRows(); }
    void keyViolationNamesValue();
    void editConflictRefused_data() { places::driverRows(); }
    void editConflictRefused();
    void editOfRemovedRecordRefused_data() { places::driverRows(); }
    void editOfRemovedRecordRefused();
    void secondViewsStoreArrives_data() { places::driverRows(); }
    void secondViewsStoreArrives();
    void anotherProgramsStoreArrives_data() { places::driverRows(); }
    void anotherProgramsStoreArrives();
    void currentRecordAsOthersLeftIt_data() { places::driverRows(); }
    void currentRecordAsOthersLeftIt();
    void autoFieldsFromColumns_data() { places::driverRows(); }
    void autoFieldsFromColumns();
    void manyRowsAcrossSamples_data() { places::driverRows(); }
    void manyRowsAcrossSamples();
    void userWithPasswordStores_data() { places::driverRows(); }
    void userWithPasswordStores();
};

void TstViews::openAndNavigate()
{
    PLACE(place);
    place.addTaxpayers({"300|Cici|3", "100|Ana|1", "200|Budi|2"});
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.State(), TDataSetState::dsBrowse);
    QCOMPARE(t.FieldByName("NPWP")->AsString(), QString("100"));
    QVERIFY(t.Bof());
    QVERIFY(!t.Eof());
    QCOMPARE(t.RecordCount(), 3);
    QCOMPARE(t.CurrentRow(), 0);
    t.Next();
    QCOMPARE(t.Fields(1)->AsString(), QString("Budi"));
    t.Last();
    QCOMPARE(t.Fields(0)->AsString(), QString("300"));
    t.Next();
    QVERIFY(t.Eof());
    QCOMPARE(t.Fields(0)->AsString(), QString("300"));
    t.Prior();
    QCOMPARE(t.CurrentRow(), 1);
    t.MoveTo(0);
    QCOMPARE(t.Fields(2)->AsString(), QString("1"));
    QCOMPARE(fixture::viewRows(t), place.taxpayersInOrder());
    // Rows() reads without moving the current record.
    QCOMPARE(t.Rows(1, 5).size(), 2);
    QCOMPARE(t.CurrentRow(), 0);

    TTable empty;
    new TStringField(&empty, "Table2Nama", "Nama", 15);
    fixture::point(empty, "tUser.db");
    empty.Open();
    QVERIFY(empty.IsEmpty());
    QVERIFY(empty.Eof() && empty.Bof());
    QCOMPARE(empty.Fields(0)->AsString(), QString());
    QCOMPARE(empty.CurrentRow(), -1);
}

// Keys of mixed case, digits and letters beyond ASCII: both stores give the one order, the
// one the views' own comparisons assume.
void TstViews::orderIsByCodePoint()
{
    PLACE(place);
    const QStringList keys{"b", "B", "a", "\u00c4x", "10", "9", "Z", "_", "\u00e9", "aa"};
    QStringList items;
    for (const QString& k : keys) items << k + QStringLiteral("|n|1");
    place.addTaxpayers(items);
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(column(fixture::viewRows(t), 0), sortedByCodePoint(keys));
    // A store lands where that order puts it.
    t.Append();
    t.FieldByName("NPWP")->setAsString(QStringLiteral("Ab"));
    t.Post();
    QCOMPARE(column(fixture::viewRows(t), 0), sortedByCodePoint(keys + QStringList{"Ab"}));
    QCOMPARE(t.Rows(t.CurrentRow(), 1).value(0).value(0), QString("Ab"));
}

void TstViews::storesKeepKeyOrder()
{
    PLACE(place);
    place.addTaxpayers({"100|Ana|1", "300|Cici|3"});
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), 2);
    QSignalSpy records(&t, &TTable::recordsChanged);

    t.Append();
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    t.FieldByName("NPWP")->setAsString("200");
    t.FieldByName("Nama Wajib Pajak")->setAsString("Budi");
    t.FieldByName("Jumlah Pajak")->setAsString("2");
    t.Post();
    QCOMPARE(t.State(), TDataSetState::dsBrowse);
    QCOMPARE(t.Fields(0)->AsString(), QString("200"));
    QCOMPARE(t.CurrentRow(), 1);
    QCOMPARE(records.count(), 1);
    QCOMPARE(fixture::viewRows(t), place.taxpayersInOrder());

    // An edit that moves the key moves the row, and the record stays current.
    t.Edit();
    t.FieldByName("NPWP")->setAsString("400");
    t.Post();
    QCOMPARE(t.Fields(0)->AsString(), QString("400"));
    QCOMPARE(t.CurrentRow(), 2);
    QCOMPARE(fixture::viewRows(t), place.taxpayersInOrder());
    QCOMPARE(column(place.taxpayersInOrder(), 0), QStringList({"100", "300", "400"}));

    // Cancel drops the pending record and stores nothing.
    t.Append();
    t.FieldByName("NPWP")->setAsString("050");
    t.Cancel();
    QCOMPARE(t.Fields(0)->AsString(), QString("400"));
    QCOMPARE(place.taxpayersInOrder().size(), 3);
}

void TstViews::emptyTextsAndCuts()
{
    PLACE(place);
    TTable t;
    fixture::openTaxpayers(t);
    t.Append();
    t.FieldByName("NPWP")->setAsString("1234567890123456789");
    // 20 characters, most of them two bytes in UTF-8: cut to 15 characters.
    t.FieldByName("Nama Wajib Pajak")->setAsString(QString(20, QChar(0x00c4)));
    t.Post();
    QCOMPARE(place.query("SELECT \"NPWP\", \"Nama Wajib Pajak\", \"Jumlah Pajak\" FROM \"tWajibPajak\""),
             QStringList({"1234567890123456|" + QString(15, QChar(0x00c4)) + "|"}));
    // The untouched amount is an empty text, not NULL.
    QCOMPARE(place.query("SELECT count(*) FROM \"tWajibPajak\" WHERE \"Jumlah Pajak\" = ''"), QStringList({"1"}));
}

void TstViews::keyViolationNamesValue()
{
    PLACE(place);
    place.addTaxpayers({"0102030405060708|Ana|1"});
    TTable t;
    fixture::openTaxpayers(t);
    t.Append();
    t.FieldByName("NPWP")->setAsString("0102030405060708");
    t.FieldByName("Nama Wajib Pajak")->setAsString("Dua");
    QString kind;
    QCOMPARE(errorOf([&] { t.Post(); }, &kind),
             QString("Key violation: a record with NPWP '0102030405060708' already exists in table %1").arg(taxpayersShown(place)));
    QCOMPARE(kind, QString("EDBEngineError"));
    // The dialog keeps what was typed, and nothing of it is stored.
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(t.FieldByName("Nama Wajib Pajak")->AsString(), QString("Dua"));
    QCOMPARE(place.taxpayersInOrder(), QStringList({"0102030405060708|Ana|1"}));
    // Another key then stores.
    t.FieldByName("NPWP")->setAsString("0102030405060709");
    t.Post();
    QCOMPARE(place.taxpayersInOrder().size(), 2);
}

void TstViews::editConflictRefused()
{
    PLACE(place);
    place.addTaxpayers({"100|Ana|1", "200|Budi|2"});
    TTable t;
    fixture::openTaxpayers(t);
    t.Next();
    t.Edit();
    QCOMPARE(place.exec("UPDATE \"tWajibPajak\" SET \"Jumlah Pajak\" = '99' WHERE \"NPWP\" = '200'"), QString());
    t.FieldByName("Nama Wajib Pajak")->setAsString("Budiman");
    QCOMPARE(errorOf([&] { t.Post(); }),
             QString("Record was changed by another user since it was read (table %1)").arg(taxpayersShown(place)));
    QCOMPARE(t.State(), TDataSetState::dsEdit);
    QCOMPARE(place.taxpayersInOrder(), QStringList({"100|Ana|1", "200|Budi|99"}));
    // Begun again from the record as stored now, it stores.
    t.Cancel();
    t.Edit();
    QCOMPARE(t.FieldByName("Jumlah Pajak")->AsString(), QString("99"));
    t.FieldByName("Nama Wajib Pajak")->setAsString("Budiman");
    t.Post();
    QCOMPARE(place.taxpayersInOrder(), QStringList({"100|Ana|1", "200|Budiman|99"}));
}

void TstViews::editOfRemovedRecordRefused()
{
    PLACE(place);
    place.addTaxpayers({"100|Ana|1", "200|Budi|2"});
    TTable t;
    fixture::openTaxpayers(t);
    t.Edit();
    QCOMPARE(place.exec("DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" = '100'"), QString());
    t.FieldByName("Nama Wajib Pajak")->setAsString("X");
    QCOMPARE(errorOf([&] { t.Post(); }),
             QString("Record was deleted by another user since it was read (table %1)").arg(taxpayersShown(place)));
    QCOMPARE(place.taxpayersInOrder(), QStringList({"200|Budi|2"}));
}

// A store through a second view (another window, another desk's program) reaches the first
// one, which keeps its current record.
void TstViews::secondViewsStoreArrives()
{
    PLACE(place);
    place.addTaxpayers({"100|Ana|1", "300|Cici|3"});
    TTable a(nullptr, "A");
    fixture::openTaxpayers(a);
    a.Last();
    QCOMPARE(a.RecordCount(), 2);

    TTable b(nullptr, "B");
    fixture::openTaxpayers(b);
    b.Append();
    b.FieldByName("NPWP")->setAsString("200");
    b.Post();
    b.Append();
    b.FieldByName("NPWP")->setAsString("400");
    b.Post();

    a.Refresh();
    QCOMPARE(a.RecordCount(), 4);
    QCOMPARE(a.Fields(0)->AsString(), QString("300"));
    QCOMPARE(a.CurrentRow(), 2);
    QCOMPARE(fixture::viewRows(a), place.taxpayersInOrder());

    // The same key from the first view is the key violation.
    a.Append();
    a.FieldByName("NPWP")->setAsString("200");
    QCOMPARE(errorOf([&] { a.Post(); }),
             QString("Key violation: a record with NPWP '200' already exists in table %1").arg(taxpayersShown(place)));
}

void TstViews::anotherProgramsStoreArrives()
{
    PLACE(place);
    place.addTaxpayers({"100|Ana|1", "300|Cici|3"});
    TTable a;
    fixture::openTaxpayers(a);
    a.Next();
    QCOMPARE(a.RecordCount(), 2);
    QCOMPARE(place.exec("INSERT INTO \"tWajibPajak\" VALUES ('050', 'Eka', '5'), ('200', 'Budi', '2')"), QString());
    QCOMPARE(place.exec("UPDATE \"tWajibPajak\" SET \"Nama Wajib Pajak\" = 'Cecilia' WHERE \"NPWP\" = '300'"), QString());
    // Both stores tell of another program's commits (the server's notifications, the table
    // file's data version): the open view takes them in by itself, without being asked. Only
    // what the view shows is looked at here: RecordCount would read the order itself. (The
    // bound is generous: a loaded machine is slow, not wrong.)
    QSignalSpy changes(&a, &TTable::recordsChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), 15000);
    QCOMPARE(a.Fields(1)->AsString(), QString("Cecilia"));
    QCOMPARE(a.RecordCount(), 4);
    QCOMPARE(a.Fields(1)->AsString(), QString("Cecilia"));
    QCOMPARE(a.CurrentRow(), 3);
    QCOMPARE(fixture::viewRows(a), place.taxpayersInOrder());
}

// A refresh reads the current record again only when the log says it may have changed: what
// another desk or another view of this program stored into it shows, and so does its removal;
// a store into another record leaves it as read.
void TstViews::currentRecordAsOthersLeftIt()
{
    PLACE(place);
    place.addTaxpayers({"100|Ana|1", "200|Budi|2", "300|Cici|3"});
    TTable a(nullptr, "A");
    fixture::openTaxpayers(a);
    a.Next();
    QCOMPARE(a.RecordCount(), 3); // the row order is read: refreshes follow the log
    const auto shown = [&] { return QStringList{a.Fields(0)->AsString(), a.Fields(1)->AsString(), a.Fields(2)->AsString()}; };
    // Each change reaches the open view by itself (its watch): waited for, then looked at.
    QSignalSpy changes(&a, &TTable::recordsChanged);
    // What a grid reads when told: its window again (a server reads it with the log).
    QStringList window;
    const auto readWindow = [&] {
        window.clear();
        for (const TRecord& r : a.RecordsFrom(a.Bookmark(), true, 3)) window << r.texts.join(QLatin1Char('|'));
    };
    readWindow();
    connect(&a, &TTable::recordsChanged, &a, readWindow);
    const auto stored = [&](const QString& sql) {
        changes.clear();
        QCOMPARE(place.exec(sql), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), 15000);
        a.Refresh();
    };

    stored("UPDATE \"tWajibPajak\" SET \"Nama Wajib Pajak\" = 'Citra' WHERE \"NPWP\" = '300'");
    QCOMPARE(shown(), QStringList({"200", "Budi", "2"}));
    QCOMPARE(window, QStringList({"200|Budi|2", "300|Citra|3"}));
    stored("UPDATE \"tWajibPajak\" SET \"Nama Wajib Pajak\" = 'Bayu' WHERE \"NPWP\" = '200'");
    QCOMPARE(shown(), QStringList({"200", "Bayu", "2"}));

    // Another view of this program shares the row order, whose log it reads with its store:
    // the change reaches `a` all the same. And back: `a`'s own edit, then b's again.
    TTable b(nullptr, "B");
    fixture::openTaxpayers(b);
    b.GotoBookmark({QStringLiteral("200")});
    const auto amountStored = [&](TTable& view, const QString& amount) {
        view.Refresh();
        view.Edit();
        view.FieldByName("Jumlah Pajak")->setAsString(amount);
        changes.clear();
        view.Post();
        QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), 15000);
        a.Refresh();
    };
    amountStored(b, "22");
    QCOMPARE(shown(), QStringList({"200", "Bayu", "22"}));
    amountStored(a, "23");
    amountStored(b, "24");
    QCOMPARE(shown(), QStringList({"200", "Bayu", "24"}));

    // Its key changed elsewhere, it is gone from where it was: the next record takes its place.
    stored("UPDATE \"tWajibPajak\" SET \"NPWP\" = '250' WHERE \"NPWP\" = '200'");
    QCOMPARE(shown(), QStringList({"250", "Bayu", "24"}));
    stored("DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" = '250'");
    QCOMPARE(shown(), QStringList({"300", "Citra", "3"}));
    QCOMPARE(window, QStringList({"300|Citra|3"}));
    QCOMPARE(a.CurrentRow(), 1);
    QCOMPARE(fixture::viewRows(a), place.taxpayersInOrder());
}

void TstViews::autoFieldsFromColumns()
{
    PLACE(place);
    TTable t;
    fixture::point(t, "tUser.db");
    t.Open();
    QCOMPARE(t.FieldCount(), 3);
    QCOMPARE(t.Fields(0)->FieldName(), QString("Nama"));
    QCOMPARE(t.Fields(0)->Size(), 15);
    QCOMPARE(t.Fields(1)->Size(), 10);
}

// Enough rows for the row order to sample the key order several times: row numbers, rows
// by number and a store in the middle agree with the table.
void TstViews::manyRowsAcrossSamples()
{
    PLACE(place);
    const int n = 5000;
    const QString fill = place.driver() == QLatin1String("sqlite")
                             ? QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ")
                                   + QString::number(n)
                                   + QStringLiteral(") INSERT INTO \"tWajibPajak\" SELECT printf('%016d', 2 * i), 'n' || i, '1' FROM s")
                             : QStringLiteral("INSERT INTO \"tWajibPajak\" SELECT lpad((2 * i)::text, 16, '0'), 'n' || i, '1' "
                                              "FROM generate_series(1, %1) AS i")
                                   .arg(n);
    QCOMPARE(place.exec(fill), QString());
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), n);
    t.MoveTo(3000);
    QCOMPARE(t.Fields(0)->AsString(), QString("%1").arg(2 * 3001, 16, 10, QChar('0')));
    QCOMPARE(t.CurrentRow(), 3000);
    t.Last();
    QCOMPARE(t.CurrentRow(), n - 1);
    QCOMPARE(t.Rows(2047, 3).value(1).value(0), QString("%1").arg(2 * 2049, 16, 10, QChar('0')));
    t.Append();
    t.FieldByName("NPWP")->setAsString(QString("%1").arg(2 * 2500 + 1, 16, 10, QChar('0')));
    t.Post();
    QCOMPARE(t.CurrentRow(), 2500);
    QCOMPARE(t.RecordCount(), n + 1);
    QCOMPARE(t.Rows(4999, 5).size(), 2);
    QCOMPARE(fixture::viewRows(t), place.taxpayersInOrder());
    // Windows in every part of a bucket (read from the sample before them or, in its back
    // half, backwards from the one after), across samples, at the end; one bucket is a row
    // longer now.
    const QStringList all = place.taxpayersInOrder();
    for (int first = 0; first <= n; first += 31) {
        const QVector<QStringList> rows = t.Rows(first, 5);
        QCOMPARE(rows.size(), std::min(5, n + 1 - first));
        for (int i = 0; i < rows.size(); ++i) QCOMPARE(rows[i].join(QLatin1Char('|')), all[first + i]);
    }

    // Another writer gives the record of row 10 a key past the last: it leaves the first bucket
    // of the row order for the last one, and every row between moves up by one.
    const QString moved = QStringLiteral("0000000000099999");
    const QString eleventh = t.Rows(11, 1).value(0).value(0);
    QCOMPARE(place.exec(QStringLiteral("UPDATE \"tWajibPajak\" SET \"NPWP\" = '%1' WHERE \"NPWP\" = '%2'")
                            .arg(moved, t.Rows(10, 1).value(0).value(0))),
             QString());
    t.Refresh();
    QCOMPARE(t.RecordCount(), n + 1);
    QCOMPARE(t.Rows(10, 1).value(0).value(0), eleventh);
    QCOMPARE(t.Rows(n, 1).value(0).value(0), moved);
    QCOMPARE(t.Rows(3000, 1).value(0).value(0), place.taxpayersInOrder().value(3000).section(QLatin1Char('|'), 0, 0));
}

// A user's password is stored as its hash, far longer than the typed text's width: both
// stores must hold it, and it must match the typed text afterwards.
void TstViews::userWithPasswordStores()
{
    PLACE(place);
    TTable t;
    fixture::addUserFields(t);
    fixture::point(t, "tUser.db");
    t.Open();
    t.Append();
    t.FieldByName("Nama")->setAsString("Adi");
    t.FieldByName("Username")->setAsString("adi");
    t.FieldByName("Password")->setAsString("rahasia123");
    t.Post();
    const QStringList stored = place.query("SELECT \"Password\" FROM \"tUser\" WHERE \"Username\" = 'adi'");
    QCOMPARE(stored.size(), 1);
    QVERIFY2(stored[0].startsWith("$argon2id$"), qPrintable(stored[0]));
    QVERIFY(TPasswordField::matches(stored[0], "rahasia123", 10));
    // An edit that leaves the password as read keeps the stored hash.
    t.Edit();
    t.FieldByName("Password")->setAsString(t.FieldByName("Password")->AsString());
    t.FieldByName("Nama")->setAsString("Adi Putra");
    t.Post();
    QCOMPARE(place.query("SELECT \"Password\" FROM \"tUser\""), stored);
}

QTEST_GUILESS_MAIN(TstViews)
#include "tst_views.moc"
