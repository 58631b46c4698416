// The rules of one table view: opening and its errors, fields, navigation, and the record
// operations with their pending-record rules.

#include "Fixture.h"
#include "QtWarnings.h"

#include "data/DataSource.h"
#include "data/RowOrder.h"
#include "data/Table.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <set>
#include <unistd.h>

using namespace pajak;
using fixture::errorOf;

// Drives table views over SQLite files and compares what a view shows with what a separate reading
// of the file gives. A test typically makes a fresh location, adds rows to it, opens one or more
// views and takes them through Append or Edit, field changes, and Post or Cancel. Where another
// program matters, a second connection writes to the same file between those steps. The busy
// timeout and the two observers are static in TTable and so outlive a test: init() sets the
// timeout again, and the tests that install an observer clear it at their end.
class TstTable : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so a row that
    // shortens the timeout does not pass the short one on to the next row.
    void init()
    {
        failOnQtWarnings();
        // Long enough for a store to outlast a short lock. The rows that want a timeout set 50 ms
        // themselves, after this has run.
        TTable::setBusyTimeout(5000);
    }

    // Qt Test runs these slots in the order of declaration. A slot whose name ends in _data is not
    // a test of its own: it supplies the rows for the slot of the same name without that ending.
    void openMakesFirstRecordCurrent();
    void openErrors_data();
    void openErrors();
    void openFailureLeavesFileUntouched_data();
    void openFailureLeavesFileUntouched();
    void viewWithoutFieldListTakesAllFields();
    void viewWithoutFieldListOpensWhereFixedListFails();
    void openObserverSeesOpenOrder();

    void cutByCharacters_data();
    void cutByCharacters();
    void nonNumericAmountStoredUnchanged();

    void appendPostMakesStoredRecordCurrent();
    void failedStoreKeepsStateAndPendingRecord();
    void appendAfterFailedStoreRaisesAgain();
    void editWithPendingRecordDoesNothing();
    void editOnEmptyViewBeginsInsert();
    void editChangesCurrentRecord();
    void editMovingKeyMovesRow();
    void cancelDropsPendingRecord_data();
    void cancelDropsPendingRecord();
    void settingFieldOutsideEditRaises();
    void emptyViewReadsEmptyTexts();

    void navigation();
    void rowsDoNotMoveCurrent();
    void orderWithoutKeyIsStoringOrder();
    void storesKeepListInKeyOrder();
    void signalsOfPost();
    void dataSourceForwardsSignals();
    void closeDropsPendingRecord();
    void storeIntoReadOnlyFile();
    void rowOrderMatchesModel();
    void nullKeyFromAnotherWriter();

    // Another program or view writing the record being edited.
    void changedElsewhereBeforeEditIsKept_data();
    void changedElsewhereBeforeEditIsKept();
    void changedElsewhereDuringEditIsRefused_data();
    void changedElsewhereDuringEditIsRefused();
    void removedElsewhereBeforeEdit();
    void otherViewStoredFirst();
    void editMovingIntegerKey();
    void lockWaitIsReported();
};

void TstTable::openMakesFirstRecordCurrent()
{
    fixture::Location loc;
    // Added out of key order on purpose: the view has to begin at 100, though 300 was stored
    // first.
    loc.addTaxpayers({"300|Cici|3", "100|Ana|1", "200|Budi|2"});
    TTable t;
    fixture::openTaxpayers(t);
    QVERIFY(t.Active());
    QCOMPARE(t.State(), TDataSetState::dsBrowse);
    QCOMPARE(t.FieldByName("NPWP")->AsString(), QString("100"));
    QCOMPARE(t.Fields(1)->AsString(), QString("Ana"));
    // Bof holds at once after opening, without a step backwards. Eof does not, since there is a
    // record to read.
    QVERIFY(t.Bof());
    QVERIFY(!t.Eof());
    QCOMPARE(t.CurrentRow(), 0);
    QCOMPARE(t.RecordCount(), 3);
}

// Every place where opening can fail names what failed.
void TstTable::openErrors_data()
{
    // The damage travels as a function because the directory it works on does not exist yet when
    // the rows are built. The test body makes the location, applies the function to it and only
    // then opens the view.
    QTest::addColumn<std::function<void(fixture::Location&)>>("breakIt");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // %D the directory, %P the table file, %C the config file

    using L = fixture::Location;
    QTest::newRow("alias not defined") << std::function<void(L&)>([](L&) { aliases::remove("ZR"); }) << "EDBEngineError"
                                       << "Alias 'ZR' is not defined (looked in %C)";
    QTest::newRow("directory missing") << std::function<void(L&)>([](L& l) { QDir(l.dir).removeRecursively(); }) << "EDBEngineError"
                                       << "Directory %D of alias 'ZR' does not exist";
    QTest::newRow("table file missing") << std::function<void(L&)>([](L& l) { QFile::remove(l.path("tUser.db")); }) << "EDBEngineError"
                                        << "Table file tUser.db not found in %D (alias 'ZR')";
    // A file of plain x bytes lacks the header string that an SQLite database begins with, so it
    // is refused for its content. It exists and can be read, which keeps this case apart from the
    // missing file.
    QTest::newRow("not an SQLite file") << std::function<void(L&)>([](L& l) {
        QFile::remove(l.path("tUser.db"));
        QFile f(l.path("tUser.db"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }) << "EDBEngineError"
                                        << "File %P is not a table file: it is not an SQLite database";
    // A sound database, but with the wrong content: the table looked for is named after the file,
    // so tUser.db has to hold tUser.
    QTest::newRow("SQLite without the table") << std::function<void(L&)>([](L& l) {
        QFile::remove(l.path("tUser.db"));
        QCOMPARE(fixture::exec(l.path("tUser.db"), "CREATE TABLE other (a TEXT)"), QString());
    }) << "EDBEngineError"
                                              << "File %P is not a table file: it holds no table named 'tUser'";
    // The file and its table are in order here and only the declared field list does not fit,
    // which is why the kind changes from EDBEngineError to EDatabaseError. The same holds for the
    // two type mismatches below.
    QTest::newRow("field not found") << std::function<void(L&)>([](L& l) {
        QFile::remove(l.path("tUser.db"));
        QCOMPARE(fixture::exec(l.path("tUser.db"), "CREATE TABLE tUser (Nama VARCHAR(15), Password VARCHAR(10))"), QString());
    }) << "EDatabaseError"
                                     << "Table1: Field 'Username' not found";
    QTest::newRow("type mismatch") << std::function<void(L&)>([](L& l) {
        QFile::remove(l.path("tUser.db"));
        QCOMPARE(fixture::exec(l.path("tUser.db"), "CREATE TABLE tUser (Nama VARCHAR(15), Username INTEGER, Password VARCHAR(10))"),
                 QString());
    }) << "EDatabaseError"
                                   << "Table1: Type mismatch for field 'Username', expecting: String actual: Integer";
    // Here the first field is the one that does not fit, and the REAL column is reported as Float.
    // Username and Password are text columns, so no other field can be the one named.
    QTest::newRow("type mismatch float") << std::function<void(L&)>([](L& l) {
        QFile::remove(l.path("tUser.db"));
        QCOMPARE(fixture::exec(l.path("tUser.db"), "CREATE TABLE tUser (Nama REAL, Username TEXT, Password CHAR(10))"), QString());
    }) << "EDatabaseError"
                                         << "Table1: Type mismatch for field 'Nama', expecting: String actual: Float";
    QTest::newRow("locked by another program") << std::function<void(L&)>([](L& l) {
        // A rollback-journal file held in exclusive locking mode: not even a reader gets in.
        QFile::remove(l.path("tUser.db"));
        // A log or shared-memory file left from the removed database does not belong to the new
        // one, which is to start in rollback-journal mode.
        QFile::remove(l.path("tUser.db-wal"));
        QFile::remove(l.path("tUser.db-shm"));
        QCOMPARE(fixture::exec(l.path("tUser.db"), schema::createStatement(schema::users())), QString());
        // The holder keeps its lock for the whole attempt, so waiting longer would only slow the
        // test down.
        TTable::setBusyTimeout(50);
    }) << "EDBEngineError"
                                               << "Table tUser.db is locked by another program (%P)";
}

// Runs the damage, tries to open a view with a fixed list of three fields, and compares the
// message, the error kind and the state the view is left in.
void TstTable::openErrors()
{
    QFETCH(std::function<void(fixture::Location&)>, breakIt);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    fixture::Location loc;
    breakIt(loc);

    sqlite3* holder = nullptr;
    // The lock needs a connection that stays open during Open(), which the damage function cannot
    // leave behind. The row is therefore recognised by its tag: whoever renames the tag must
    // rename it here too, or no lock is taken.
    if (QByteArray(QTest::currentDataTag()) == "locked by another program") {
        sqlite3_open(QFile::encodeName(loc.path("tUser.db")).constData(), &holder);
        // The insert makes the connection really write within its transaction, and nothing commits
        // it. Closing the connection below rolls it back.
        QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; INSERT INTO tUser VALUES('a','b','c');", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
    }

    TTable t;
    fixture::addUserFields(t);
    fixture::point(t, "tUser.db");
    QString gotKind;
    const QString text = errorOf([&] { t.Open(); }, &gotKind);
    // Closed only after the error has been caught, so that the lock lasts through Open(). In the
    // other rows the pointer is still null, which sqlite3_close accepts as nothing to do.
    sqlite3_close(holder);

    // The directory is made anew in each run, so the expected text can be completed only here.
    expected.replace("%D", loc.dir).replace("%P", loc.path("tUser.db")).replace("%C", aliases::configFile());
    QCOMPARE(text, expected);
    QCOMPARE(gotKind, kind);
    QVERIFY(!t.Active());
    QCOMPARE(t.FieldCount(), 3); // a fixed field list survives a failed open
}

// A file that is not a table file is looked at, never written.
void TstTable::openFailureLeavesFileUntouched_data()
{
    QTest::addColumn<QByteArray>("content");
    // SQLite itself takes a file of no bytes for an empty database and would fill it at the first
    // write. That makes this the row where a careless open leaves traces.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("text file") << QByteArray("Nama;Username;Password\n");
}

void TstTable::openFailureLeavesFileUntouched()
{
    QFETCH(QByteArray, content);
    fixture::Location loc;
    QFile::remove(loc.path());
    {
        QFile f(loc.path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    TTable t;
    fixture::point(t);
    QVERIFY(!errorOf([&] { t.Open(); }).isEmpty());
    // The bytes are compared, not just the size, and the check for a log file below catches a
    // switch to WAL mode that has not reached the table file.
    QCOMPARE(fixture::fileBytes(loc.path()), content);
    QVERIFY(!QFile::exists(loc.path() + "-wal"));
}

void TstTable::viewWithoutFieldListTakesAllFields()
{
    fixture::Location loc;
    // The quoted name has a blank in it, to show how such a column gets its field. The three
    // columns also differ in what they declare: a width, no width, and a number.
    QCOMPARE(fixture::exec(loc.path("tOther.db"), "CREATE TABLE tOther (\"Kode Pos\" VARCHAR(5), Catatan TEXT, Jumlah INTEGER)"), QString());
    QCOMPARE(fixture::exec(loc.path("tOther.db"), "INSERT INTO tOther VALUES ('12345', 'panjang sekali', 42)"), QString());
    TTable t(nullptr, "Table1");
    fixture::point(t, "tOther.db");
    t.Open();
    QCOMPARE(t.FieldCount(), 3);
    QCOMPARE(t.Fields(0)->FieldName(), QString("Kode Pos"));
    // The object name is the name of the view followed by the field name without its blank: Table1
    // and Kode Pos give Table1KodePos. FieldName() keeps the blank.
    QCOMPARE(t.Fields(0)->objectName(), QString("Table1KodePos"));
    QCOMPARE(t.Fields(0)->Size(), 5);
    QCOMPARE(t.Fields(1)->Size(), 0); // TEXT declares no width
    QCOMPARE(t.Fields(2)->AsString(), QString("42"));
    QCOMPARE(t.Fields(2)->Index(), 2);
    t.Close();
    QCOMPARE(t.FieldCount(), 0); // the fields came from the table and go with it
}

// A users' table without Username: a view taking whatever fields there are opens, a view
// declaring Username fails, each in its turn.
void TstTable::viewWithoutFieldListOpensWhereFixedListFails()
{
    fixture::Location loc;
    QFile::remove(loc.path("tUser.db"));
    QCOMPARE(fixture::exec(loc.path("tUser.db"), "CREATE TABLE tUser (Nama VARCHAR(15), Password VARCHAR(10))"), QString());
    TTable all;
    fixture::point(all, "tUser.db");
    all.Open();
    QCOMPARE(all.FieldCount(), 2);

    TTable fixed;
    // Naming the view in the constructor is enough to put a field in its list. Nama is in the
    // table and comes first, so the error must pass over it and name Username.
    new TStringField(&fixed, "Table1Nama", "Nama", 15);
    new TStringField(&fixed, "Table1Username", "Username", 10);
    fixture::point(fixed, "tUser.db");
    QCOMPARE(errorOf([&] { fixed.Open(); }), QString("Table1: Field 'Username' not found"));
}

void TstTable::openObserverSeesOpenOrder()
{
    fixture::Location loc;
    QStringList seen;
    TTable::setOpenObserver([&](const TTable& t) { seen << t.parent()->objectName() + "." + t.TableName(); });
    // Both parents are declared before the views and so are destroyed after them. The other way
    // round, a parent would delete child views that live on the stack. The observer reads the
    // parent's name, so each view here needs one.
    QObject form2, form3;
    form2.setObjectName("Form2");
    form3.setObjectName("Form3");
    TTable a(&form2), b(&form3);
    fixture::point(a, "tUser.db");
    fixture::point(b, "tWajibPajak.db");
    a.Open();
    b.Open();
    a.Open(); // already open: not an open
    // The observer holds a reference to the local list, so it has to go before this function
    // returns.
    TTable::setOpenObserver(nullptr);
    QCOMPARE(seen, QStringList({"Form2.tUser.db", "Form3.tWajibPajak.db"}));
}

void TstTable::cutByCharacters_data()
{
    // The index of the field under test: 1 is the name, 15 characters wide, and 2 is the amount, 7
    // wide.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the BMP: two UTF-16 units
    QTest::newRow("20-character name cut to 15") << 1 << "ABCDEFGHIJKLMNOPQRST"
                                                 << "ABCDEFGHIJKLMNO";
    QTest::newRow("exactly the width") << 1 << "ABCDEFGHIJKLMNO"
                                       << "ABCDEFGHIJKLMNO";
    QTest::newRow("shorter text unchanged") << 2 << "12"
                                            << "12";
    QTest::newRow("empty stays empty") << 1 << ""
                                       << "";
    // Such a letter takes two bytes in UTF-8 but counts as one character, so seven letters remain
    // rather than seven bytes.
    QTest::newRow("accented letters count once") << 2 << QString::fromUtf8("éééééééé") << QString::fromUtf8("ééééééé");
    // Nine characters are 18 UTF-16 units. Seven of them, 14 units, are kept; counting units would
    // have kept three and a half.
    QTest::newRow("non-BMP characters count once") << 2 << emoji.repeated(9) << emoji.repeated(7);
    // Eight characters in nine units. The first seven characters end with the emoji and take eight
    // units, so a cut after seven units would leave half of the pair behind.
    QTest::newRow("cut never splits a pair") << 2 << "abcdef" + emoji + "x"
                                             << "abcdef" + emoji;
    // The seven letters fill the width, so the pair is dropped as a whole.
    QTest::newRow("pair just past the width") << 2 << "abcdefg" + emoji << "abcdefg";
    // Leading blanks count towards the width and are not trimmed: two blanks, then 1, 2 and 3 with
    // a blank between them make seven.
    QTest::newRow("blanks kept") << 2 << "  1 2 3 4"
                                 << "  1 2 3";
}

void TstTable::cutByCharacters()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    t.Append();
    t.Fields(0)->setAsString("1");
    t.Fields(field)->setAsString(text);
    // The cut is made when the text is set, not when the record is stored, so the user sees before
    // Post() what will be kept. Storing must then change nothing more.
    QCOMPARE(t.Fields(field)->AsString(), stored);
    t.Post();
    QCOMPARE(t.Fields(field)->AsString(), stored);
    // What is in the file is valid UTF-8 of exactly that text.
    const QString column = field == 1 ? "Nama Wajib Pajak" : "Jumlah Pajak";
    const QStringList rows = fixture::query(loc.path(), QString("SELECT \"%1\", length(\"%1\") FROM tWajibPajak").arg(column));
    // SQLite's length() counts characters, as toUcs4() does, while QString::size() counts UTF-16
    // units: seven emoji are 7 here, not 14. For the empty text the line is "|0", which also tells
    // it from a NULL, since the length of NULL is NULL.
    QCOMPARE(rows, QStringList(stored + "|" + QString::number(stored.toUcs4().size())));
}

void TstTable::nonNumericAmountStoredUnchanged()
{
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    t.Append();
    t.Fields(0)->setAsString("1");
    t.Fields(2)->setAsString("sepuluh");
    t.Post();
    // The amount is a text field, so a word is kept as it stands. The name was not set and reads
    // as empty between the two bars.
    QCOMPARE(loc.taxpayersInOrder(), QStringList("1||sepuluh"));
}

void TstTable::appendPostMakesStoredRecordCurrent()
{
    fixture::Location loc;
    loc.addTaxpayers({"100|Ana|1", "300|Cici|3"});
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), 2);
    t.Append();
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(t.Fields(0)->AsString(), QString()); // a new, empty record
    t.Fields(0)->setAsString("200");
    t.Fields(1)->setAsString("Budi");
    t.Fields(2)->setAsString("2");
    t.Post();
    QCOMPARE(t.State(), TDataSetState::dsBrowse);
    QCOMPARE(t.Fields(0)->AsString(), QString("200"));
    // Key 200 sorts between 100 and 300, so the new record lands in row 1, counted from zero, and
    // not at the end where it was added.
    QCOMPARE(t.CurrentRow(), 1);
    QCOMPARE(t.RecordCount(), 3);
    QCOMPARE(fixture::viewRows(t), loc.taxpayersInOrder());
}

void TstTable::failedStoreKeepsStateAndPendingRecord()
{
    fixture::Location loc;
    loc.addTaxpayers({"123|Ana|1"});
    // Kept to compare the whole file after the refused store, besides its rows.
    const QByteArray before = fixture::fileBytes(loc.path());
    TTable t;
    fixture::openTaxpayers(t);
    t.Append();
    t.Fields(0)->setAsString("123");
    t.Fields(1)->setAsString("Budi");
    QString kind;
    QCOMPARE(errorOf([&] { t.Post(); }, &kind), QString("Key violation: a record with NPWP '123' already exists in table tWajibPajak.db"));
    QCOMPARE(kind, QString("EDBEngineError"));
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(t.Fields(0)->AsString(), QString("123"));
    QCOMPARE(t.Fields(1)->AsString(), QString("Budi"));
    QCOMPARE(loc.taxpayersInOrder(), QStringList("123|Ana|1"));
    QCOMPARE(fixture::fileBytes(loc.path()), before);
    // The pending record is still there to be read through the fields, but it does not count as a
    // record of the view.
    QCOMPARE(t.RecordCount(), 1);

    // The same rule for a change: the edit stays pending.
    t.Cancel();
    // The record just stored becomes current, so the Edit() below works on 124. Changing its key
    // to 123 then meets the other record.
    t.Append();
    t.Fields(0)->setAsString("124");
    t.Post();
    t.Edit();
    t.Fields(0)->setAsString("123");
    QVERIFY(errorOf([&] { t.Post(); }).startsWith("Key violation: a record with NPWP '123'"));
    QCOMPARE(t.State(), TDataSetState::dsEdit);
    QCOMPARE(t.Fields(0)->AsString(), QString("123"));
    QCOMPARE(loc.taxpayersInOrder(), QStringList({"123|Ana|1", "124||"}));
}

void TstTable::appendAfterFailedStoreRaisesAgain()
{
    fixture::Location loc;
    loc.addTaxpayers({"123|Ana|1"});
    TTable t;
    fixture::openTaxpayers(t);
    t.Append();
    t.Fields(0)->setAsString("123");
    const QString first = errorOf([&] { t.Post(); });
    QVERIFY(!first.isEmpty());
    // Append() first posts what is pending. That store fails for the same reason as before, so the
    // same text comes back and the second record is not begun.
    QCOMPARE(errorOf([&] { t.Append(); }), first);
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(t.Fields(0)->AsString(), QString("123")); // no new record was begun
    // Once the pending record can be stored, Append stores it and begins the next.
    t.Fields(0)->setAsString("456");
    t.Append();
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(t.Fields(0)->AsString(), QString());
    // Nothing called Post() for 456: Append() stored it on its way to the new record.
    QCOMPARE(loc.taxpayersInOrder(), QStringList({"123|Ana|1", "456||"}));
}

void TstTable::editWithPendingRecordDoesNothing()
{
    fixture::Location loc;
    loc.addTaxpayers({"100|Ana|1"});
    TTable t;
    fixture::openTaxpayers(t);
    t.Append();
    t.Fields(0)->setAsString("200");
    // Unlike Append(), Edit() does not store the pending record first, and it does not turn the
    // insert into an edit of record 100.
    t.Edit();
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(t.Fields(0)->AsString(), QString("200"));
    t.Fields(1)->setAsString("Budi"); // the new texts go to the same pending record
    t.Post();
    QCOMPARE(loc.taxpayersInOrder(), QStringList({"100|Ana|1", "200|Budi|"}));
}

void TstTable::editOnEmptyViewBeginsInsert()
{
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    QVERIFY(t.IsEmpty());
    // With no record to change, Edit() acts as Append() would, so a caller can fill in the fields
    // and post without asking whether the view is empty.
    t.Edit();
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    t.Fields(0)->setAsString("1");
    t.Fields(1)->setAsString("Ana");
    t.Fields(2)->setAsString("5");
    t.Post();
    QCOMPARE(loc.taxpayersInOrder(), QStringList("1|Ana|5"));
    QCOMPARE(t.RecordCount(), 1);
    QCOMPARE(t.CurrentRow(), 0);
    QVERIFY(!t.IsEmpty());
}

void TstTable::editChangesCurrentRecord()
{
    fixture::Location loc;
    loc.addTaxpayers({"100|Ana|1", "200|Budi|2"});
    TTable t;
    fixture::openTaxpayers(t);
    t.MoveTo(1);
    t.Edit();
    QCOMPARE(t.State(), TDataSetState::dsEdit);
    QCOMPARE(t.Fields(1)->AsString(), QString("Budi"));
    t.Fields(1)->setAsString("Budiman");
    t.Post();
    QCOMPARE(t.State(), TDataSetState::dsBrowse);
    QCOMPARE(t.CurrentRow(), 1);
    QCOMPARE(t.Fields(1)->AsString(), QString("Budiman"));
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(loc.taxpayersInOrder(), QStringList({"100|Ana|1", "200|Budiman|2"}));
}

void TstTable::editMovingKeyMovesRow()
{
    fixture::Location loc;
    loc.addTaxpayers({"100|Ana|1", "200|Budi|2", "300|Cici|3"});
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), 3);
    t.Edit();
    t.Fields(0)->setAsString("400");
    t.Post();
    // Opening made 100 current, and as 400 it sorts last: the rows are now 200, 300, 400, and the
    // view has followed its record from row 0 to row 2.
    QCOMPARE(t.CurrentRow(), 2);
    QCOMPARE(t.Fields(1)->AsString(), QString("Ana"));
    QCOMPARE(fixture::viewRows(t), loc.taxpayersInOrder());
}

void TstTable::cancelDropsPendingRecord_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("insert") << false;
    QTest::newRow("edit") << true;
}

void TstTable::cancelDropsPendingRecord()
{
    QFETCH(bool, edit);
    fixture::Location loc;
    loc.addTaxpayers({"100|Ana|1"});
    TTable t;
    fixture::openTaxpayers(t);
    edit ? t.Edit() : t.Append();
    t.Fields(0)->setAsString("999");
    t.Cancel();
    QCOMPARE(t.State(), TDataSetState::dsBrowse);
    // Both ways of starting end at the record that was current before: an insert is forgotten, and
    // an edited key goes back from 999 to 100.
    QCOMPARE(t.Fields(0)->AsString(), QString("100"));
    QCOMPARE(loc.taxpayersInOrder(), QStringList("100|Ana|1"));
    t.Append(); // nothing pending any more: no store happens
    QCOMPARE(t.Fields(0)->AsString(), QString());
    QCOMPARE(loc.taxpayersInOrder(), QStringList("100|Ana|1"));
}

void TstTable::settingFieldOutsideEditRaises()
{
    fixture::Location loc;
    TTable t;
    fixture::addTaxpayerFields(t);
    fixture::point(t);
    // Fields declared by hand exist before the view is opened, so a closed view can be reached
    // this way. It gives an error of its own, different from that of an open view that is only
    // being browsed.
    QCOMPARE(errorOf([&] { t.Fields(0)->setAsString("1"); }), QString("Table1: Cannot perform this operation on a closed dataset"));
    t.Open();
    QCOMPARE(errorOf([&] { t.Fields(0)->setAsString("1"); }), QString("Table1: Dataset not in edit or insert mode"));
    QCOMPARE(errorOf([&] { t.FieldByName("Alamat"); }), QString("Table1: Field 'Alamat' not found"));
}

void TstTable::emptyViewReadsEmptyTexts()
{
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.Fields(0)->AsString(), QString());
    QVERIFY(t.Eof());
    QVERIFY(t.Bof());
    // An empty view is at its beginning and its end at once and has no current row, which is told
    // as -1. The moves below must neither raise nor change that.
    QCOMPARE(t.CurrentRow(), -1);
    QCOMPARE(t.RecordCount(), 0);
    t.Next();
    t.Last();
    QVERIFY(t.Eof());
    QVERIFY(t.Rows(0, 10).isEmpty());
}

void TstTable::navigation()
{
    fixture::Location loc;
    loc.addTaxpayers({"1|A|", "2|B|", "3|C|"});
    TTable t;
    fixture::openTaxpayers(t);
    QStringList seen;
    // Eof becomes true only when Next() is tried from the last record, not on reaching it. Without
    // that, this loop would leave out C.
    for (t.First(); !t.Eof(); t.Next()) seen << t.Fields(1)->AsString();
    QCOMPARE(seen, QStringList({"A", "B", "C"}));
    QCOMPARE(t.CurrentRow(), 2); // Next past the end stays on the last record
    t.Last();
    // Last() stands on a record, so it clears the Eof left by the loop. Bof works the same way in
    // the loop below: it comes with the Prior() tried from the first record.
    QVERIFY(!t.Eof());
    QCOMPARE(t.Fields(1)->AsString(), QString("C"));
    seen.clear();
    for (; !t.Bof(); t.Prior()) seen << t.Fields(1)->AsString();
    QCOMPARE(seen, QStringList({"C", "B", "A"}));
    t.MoveTo(1);
    QCOMPARE(t.Fields(1)->AsString(), QString("B"));
    // A row outside the view is brought to the nearest one instead of raising: 99 gives row 2 and
    // -5 gives row 0.
    t.MoveTo(99);
    QCOMPARE(t.CurrentRow(), 2);
    t.MoveTo(-5);
    QCOMPARE(t.CurrentRow(), 0);
}

void TstTable::rowsDoNotMoveCurrent()
{
    fixture::Location loc;
    QStringList items;
    // Padding with zeros to 15 digits makes the order of the texts that of the numbers, so row i
    // holds record i.
    for (int i = 0; i < 120; ++i) items << QString("%1|N%2|%3").arg(i, 15, 10, QChar('0')).arg(i).arg(i);
    loc.addTaxpayers(items);
    TTable t;
    fixture::openTaxpayers(t);
    t.MoveTo(7);
    const auto rows = t.Rows(100, 50);
    // Fifty rows are asked for from row 100, but only 100 to 119 exist, so twenty come back. A
    // start past the end, as with 500 below, gives an empty list.
    QCOMPARE(rows.size(), 20);
    QCOMPARE(rows.first(), QStringList({QString("%1").arg(100, 15, 10, QChar('0')), "N100", "100"}));
    QCOMPARE(t.CurrentRow(), 7);
    QCOMPARE(t.Fields(1)->AsString(), QString("N7"));
    QVERIFY(t.Rows(500, 5).isEmpty());
}

void TstTable::orderWithoutKeyIsStoringOrder()
{
    fixture::Location loc;
    QCOMPARE(fixture::exec(loc.path("tLog.db"), "CREATE TABLE tLog (Isi VARCHAR(10)); PRAGMA journal_mode=WAL;"
                                                "INSERT INTO tLog VALUES ('c'), ('a'), ('b')"),
             QString());
    TTable t;
    new TStringField(&t, "Table1Isi", "Isi", 10);
    fixture::point(t, "tLog.db");
    t.Open();
    QCOMPARE(t.Fields(0)->AsString(), QString("c"));
    t.Append();
    // As a text "0" would sort before the three letters. It has to come last, in row 3, because
    // without a key only the order of storing counts.
    t.Fields(0)->setAsString("0");
    t.Post();
    QCOMPARE(fixture::viewRows(t), QStringList({"c", "a", "b", "0"}));
    QCOMPARE(t.CurrentRow(), 3);
}

// Many stores and key changes in a row: the row list placed by binary search stays what a
// fresh read of the table gives.
void TstTable::storesKeepListInKeyOrder()
{
    fixture::Location loc;
    loc.addTaxpayers({"m|mid|", "a|first|", "z|last|"});
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), 3);
    // A fixed seed repeats the same keys and choices in every run, so a failure can be reproduced.
    QRandomGenerator rng(42);
    for (int i = 0; i < 150; ++i) {
        // Keys are compared as texts, so 100 comes before 99, and all of these numbers come before
        // the letters a, m and z.
        const QString key = QString::number(rng.bounded(100000));
        // About one step in four changes the key of a random record, which takes a row out of the
        // list and puts it in elsewhere. The others only insert.
        if (rng.bounded(4) == 0 && !t.IsEmpty()) {
            t.MoveTo(int(rng.bounded(t.RecordCount())));
            t.Edit();
        } else {
            t.Append();
        }
        t.Fields(0)->setAsString(key);
        t.Fields(1)->setAsString(QString("n%1").arg(i));
        try {
            t.Post();
        } catch (const Exception&) {
            // Without this the refused record would stay pending, and the next Append() would try
            // to store it again outside this try block.
            t.Cancel(); // a repeated random key
        }
        QCOMPARE(t.State(), TDataSetState::dsBrowse);
        // The current record and the current row number are checked against each other at every
        // step, so a list that has slipped shows at the store that caused it.
        QCOMPARE(t.Rows(t.CurrentRow(), 1).value(0).value(0), t.Fields(0)->AsString());
    }
    QCOMPARE(fixture::viewRows(t), loc.taxpayersInOrder());
    TTable fresh;
    fixture::addTaxpayerFields(fresh);
    fixture::point(fresh);
    fresh.Open();
    QCOMPARE(fixture::viewRows(fresh), fixture::viewRows(t));
}

void TstTable::signalsOfPost()
{
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    QSignalSpy records(&t, &TTable::recordsChanged), current(&t, &TTable::currentChanged), state(&t, &TTable::stateChanged);
    t.Append();
    // Beginning a record changes the state but no stored rows, so those who show the list have
    // nothing to read again until Post().
    QCOMPARE(state.size(), 1);
    QCOMPARE(records.size(), 0);
    t.Fields(0)->setAsString("1");
    t.Post();
    QCOMPARE(state.size(), 2);
    QCOMPARE(records.size(), 1);
    // Only a lower bound: how often the current record is announced during the two calls is left
    // open.
    QVERIFY(current.size() >= 2);

    // A failed store changes nothing anyone shows.
    t.Append();
    t.Fields(0)->setAsString("1");
    // Cleared after Append(), whose change to insert mode has a signal of its own. What is counted
    // below comes from the failed Post() alone.
    records.clear();
    state.clear();
    QVERIFY(!errorOf([&] { t.Post(); }).isEmpty());
    QCOMPARE(records.size(), 0);
    QCOMPARE(state.size(), 0);
}

void TstTable::dataSourceForwardsSignals()
{
    fixture::Location loc;
    TTable t;
    fixture::point(t);
    TDataSource source;
    // Joined before the view is opened, so that the signals of Open() itself have to pass through
    // the source, each exactly once.
    source.setDataSet(&t);
    QSignalSpy records(&source, &TDataSource::recordsChanged), state(&source, &TDataSource::stateChanged);
    t.Open();
    QCOMPARE(records.size(), 1);
    QCOMPARE(state.size(), 1);
    QCOMPARE(source.DataSet(), &t);
}

void TstTable::closeDropsPendingRecord()
{
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    t.Append();
    t.Fields(0)->setAsString("1");
    t.Close();
    QCOMPARE(t.State(), TDataSetState::dsInactive);
    // Close() does not store what is pending, unlike Append(). The reopened view below confirms
    // that the record is gone.
    QCOMPARE(loc.taxpayersInOrder(), QStringList());
    t.Open();
    QVERIFY(t.IsEmpty());
}

void TstTable::storeIntoReadOnlyFile()
{
    // The permission bits do not hold root back, so the store would succeed and the test would
    // mean nothing.
    if (::geteuid() == 0) QSKIP("root writes to read-only files");
    fixture::Location loc;
    loc.addTaxpayers({"1|A|"});
    QFile::setPermissions(loc.path(), QFileDevice::ReadOwner);
    TTable t;
    // Opening a file that may only be read still works; the refusal comes at Post(), and the
    // record stays pending as after any other failed store.
    fixture::openTaxpayers(t);
    t.Append();
    t.Fields(0)->setAsString("2");
    QCOMPARE(errorOf([&] { t.Post(); }), QString("Table tWajibPajak.db is read-only: cannot store the record"));
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(loc.taxpayersInOrder(), QStringList("1|A|"));
}

namespace {

// Pads to 16 digits, as the printf in the SQL below does, so that both sides write the same key:
// 42 becomes 0000000000000042. With equal lengths, text order and number order agree in the set
// and in SQLite.
QString keyOf(int n) { return QStringLiteral("%1").arg(n, 16, 10, QLatin1Char('0')); }

// Doubles quotes inside the text and puts quotes around it, giving an SQL literal: a'b becomes
// 'a''b'.
QString sqlText(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace

// The row order against a plain sorted set of keys, through stores of a view and bulk
// changes of another writer: a stretch of new rows inside one bucket splits it, a removed
// stretch empties buckets. Only the first reading of the order passes over the table;
// every later change reaches it through the change log.
void TstTable::rowOrderMatchesModel()
{
    fixture::Location loc;
    // Only even numbers, 2 to 12000, are stored, which leaves the odd ones between them as places
    // for new keys.
    QCOMPARE(fixture::exec(loc.path(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                                       "INSERT INTO tWajibPajak SELECT printf('%016d', 2 * i), 'N' || i, '' FROM n"),
             QString());
    std::set<QString> model;
    for (int i = 1; i <= 6000; ++i) model.insert(keyOf(2 * i));

    TTable t;
    fixture::openTaxpayers(t);
    auto storeNew = [&](const QString& key) {
        t.Append();
        t.Fields(0)->setAsString(key);
        t.Post();
        model.insert(key);
    };
    storeNew(keyOf(1)); // an older file: its first store through a view gives it the log
    QCOMPARE(t.RecordCount(), int(model.size()));
    // Taken after RecordCount() has made the view read its order once. The counter is not tied to
    // one view, so opening another view in this test could disturb the comparison at the end.
    const quint64 fills = RowOrder::fillsBegun();

    auto check = [&](const char* step) {
        const QByteArray what = QByteArray(step);
        QVERIFY2(t.RecordCount() == int(model.size()), what.constData());
        const std::vector<QString> keys(model.begin(), model.end());
        QRandomGenerator probe(int(model.size()));
        for (int i = 0; i < 25; ++i) {
            // The first two probes are the first and the last row, where a wrong count shows
            // soonest; the other 23 are random. The seed is the size of the model, so the probes
            // repeat from run to run.
            const int row = i < 2 ? (i == 0 ? 0 : int(keys.size()) - 1) : int(probe.bounded(quint32(keys.size())));
            const auto got = t.Rows(row, 1);
            QVERIFY2(got.size() == 1 && got[0][0] == keys[std::size_t(row)],
                     qPrintable(QString("%1: row %2 is %3, not %4")
                                    .arg(step)
                                    .arg(row)
                                    .arg(got.isEmpty() ? QString("nothing") : got[0][0], keys[std::size_t(row)])));
        }
        const QString current = t.Fields(0)->AsString();
        const auto at = model.find(current);
        QVERIFY2(at != model.end(), what.constData());
        // The position in the sorted set is the row the view has to report, even when another
        // writer has moved or removed records around it.
        QCOMPARE(t.CurrentRow(), int(std::distance(model.begin(), at)));
    };

    QRandomGenerator rng(7);
    auto freeKey = [&] { // an odd number not stored yet: fits the field's 16 characters
        QString key;
        do key = keyOf(2 * int(rng.bounded(6000)) + 1);
        while (model.count(key));
        return key;
    };
    // Every kind of step, five times each, in turn: a random choice could leave one out.
    for (int round = 0; round < 30; ++round) {
        switch (round % 6) {
        case 0: // a store through the view
            storeNew(freeKey());
            break;
        case 1: { // an edit through the view that moves the record
            t.MoveTo(int(rng.bounded(quint32(model.size()))));
            // Read before the edit, because the field holds the new key afterwards and the model
            // still has to drop the old one.
            const QString old = t.Fields(0)->AsString();
            const QString moved = freeKey();
            t.Edit();
            t.Fields(0)->setAsString(moved);
            t.Post();
            model.erase(old);
            model.insert(moved);
            break;
        }
        case 2: { // another writer: 2,500 rows in one stretch
            const QString base = keyOf(2 * int(rng.bounded(6000)));
            QStringList values;
            for (int i = 0; i < 2500; ++i) {
                // The suffix puts the whole stretch right behind its base: keys beginning with
                // ...0010b sort after ...0010 and before ...0011. The round number keeps stretches
                // apart when the same base is drawn again. The keys are longer than the field is
                // wide, but SQL stores them without the field's cut.
                const QString key = base + QStringLiteral("b%1r%2").arg(round).arg(i, 4, 10, QLatin1Char('0'));
                values << QStringLiteral("(%1, 'bulk', '')").arg(sqlText(key));
                model.insert(key);
            }
            QCOMPARE(fixture::exec(loc.path(), "INSERT INTO tWajibPajak VALUES " + values.join(',')), QString());
            break;
        }
        case 3: { // another writer removes some 1,500 rows in one stretch
            const std::vector<QString> keys(model.begin(), model.end());
            const std::size_t from = rng.bounded(quint32(keys.size()));
            // The stretch runs up to but not including this key, in the SQL as in the model. Near
            // the end it is shorter, and the last key stays: if that one is drawn as the start,
            // nothing is removed on either side.
            const std::size_t to = std::min(keys.size() - 1, from + 1500);
            QCOMPARE(fixture::exec(loc.path(), QString("DELETE FROM tWajibPajak WHERE NPWP >= %1 AND NPWP < %2")
                                                   .arg(sqlText(keys[from]), sqlText(keys[to]))),
                     QString());
            model.erase(model.find(keys[from]), model.find(keys[to]));
            break;
        }
        case 4: { // another writer changes a key: the record moves by thousands of rows
            const std::vector<QString> keys(model.begin(), model.end());
            // Starting in the first quarter leaves room for the long move: a record at row 1000
            // gets a key with at least 4072 keys before it.
            const std::size_t from = rng.bounded(quint32(keys.size() / 4));
            QString moved;
            do moved = freeKey();
            while (std::distance(model.begin(), model.lower_bound(moved)) < std::ptrdiff_t(from + 3 * 1024));
            QCOMPARE(fixture::exec(loc.path(),
                                   QString("UPDATE tWajibPajak SET NPWP = %1 WHERE NPWP = %2").arg(sqlText(moved), sqlText(keys[from]))),
                     QString());
            model.erase(keys[from]);
            model.insert(moved);
            break;
        }
        default: // another writer changes texts only
            QCOMPARE(fixture::exec(loc.path(), "UPDATE tWajibPajak SET \"Jumlah Pajak\" = '9' WHERE rowid % 97 = 0"), QString());
            break;
        }
        // Takes in what the other writer did before the view is compared. After a removal the
        // current record itself may be gone, and the view must then stand on one that exists.
        t.Refresh();
        check(qPrintable(QString("round %1").arg(round)));
    }
    QStringList keys;
    for (const QString& row : fixture::viewRows(t)) keys << row.section('|', 0, 0);
    QCOMPARE(keys, QStringList(model.begin(), model.end()));
    // No further pass over the table was begun in all thirty rounds, although some of them changed
    // thousands of rows at once.
    QCOMPARE(RowOrder::fillsBegun(), fills);
}

// --- another program or view writing the record being edited ------------------------------

// What another program stored before the edit began is what the edit begins from: storing
// keeps it in the fields not changed here. A NULL it left is compared as NULL.
// SQLite lets another writer store a NULL in a text key: that record sorts first, and the
// view moves to it, from it and past it like any other.
void TstTable::nullKeyFromAnotherWriter()
{
    fixture::Location loc;
    loc.addTaxpayers({"1|A|", "2|B|"});
    QCOMPARE(fixture::exec(loc.path(), "INSERT INTO tWajibPajak VALUES (NULL, 'Tanpa', '')"), QString());
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.Fields(1)->AsString(), QString("Tanpa"));
    QStringList seen;
    for (t.First(); !t.Eof(); t.Next()) seen << t.Fields(1)->AsString();
    QCOMPARE(seen, QStringList({"Tanpa", "A", "B"}));
    seen.clear();
    for (t.Last(); !t.Bof(); t.Prior()) seen << t.Fields(1)->AsString();
    QCOMPARE(seen, QStringList({"B", "A", "Tanpa"}));
    QCOMPARE(t.CurrentRow(), 0);
    QCOMPARE(t.RecordCount(), 3);
    QCOMPARE(fixture::viewRows(t), QStringList({"|Tanpa|", "1|A|", "2|B|"}));
    // The flag false leaves out the bookmarked record itself, so two of the three remain. In SQL a
    // comparison with NULL is neither true nor false, so a plain "greater than the key" would find
    // none of them.
    QCOMPARE(t.RecordsFrom(t.Bookmark(), false, 5).size(), 2);
    QCOMPARE(t.RecordsBefore(t.Bookmark(), 5).size(), 0);
    t.MoveTo(1);
    // The record before key 1 is the one with the NULL key, which a plain "less than" would
    // likewise miss.
    QCOMPARE(t.RecordsBefore(t.Bookmark(), 5).size(), 1);
    t.MoveTo(0);
    t.Edit(); // found by its NULL key, and changed
    t.Fields(0)->setAsString("0");
    t.Post();
    QCOMPARE(loc.taxpayersInOrder(), QStringList({"0|Tanpa|", "1|A|", "2|B|"}));
    QCOMPARE(t.CurrentRow(), 0);
}

void TstTable::changedElsewhereBeforeEditIsKept_data()
{
    QTest::addColumn<QString>("otherSql");
    QTest::addColumn<QString>("expected");
    // The result has to carry both changes, the name from the other program and the amount from
    // this edit.
    QTest::newRow("name changed") << "UPDATE tWajibPajak SET \"Nama Wajib Pajak\" = 'Ani Lain' WHERE NPWP = '100'"
                                  << "100|Ani Lain|99";
    QTest::newRow("amount set to NULL") << "UPDATE tWajibPajak SET \"Jumlah Pajak\" = NULL WHERE NPWP = '100'"
                                        << "100|Ana|99";
}

void TstTable::changedElsewhereBeforeEditIsKept()
{
    QFETCH(QString, otherSql);
    QFETCH(QString, expected);
    fixture::Location loc;
    loc.addTaxpayers({"100|Ana|1"});
    TTable t;
    fixture::openTaxpayers(t);
    // Makes the view hold the old name before the other program writes. Edit() then has to read
    // the record again, or Post() would work from outdated texts.
    QCOMPARE(t.Fields(1)->AsString(), QString("Ana"));
    QCOMPARE(fixture::exec(loc.path(), otherSql), QString());
    t.Edit();
    t.Fields(2)->setAsString("99");
    t.Post();
    QCOMPARE(loc.taxpayersInOrder(), QStringList(expected));
    QCOMPARE(t.State(), TDataSetState::dsBrowse);
}

// A change or removal stored elsewhere after the edit began: the store is refused with an
// error that says so, nothing is written, the edit stays pending; read again, a new edit
// stores over what is there now.
void TstTable::changedElsewhereDuringEditIsRefused_data()
{
    QTest::addColumn<QString>("otherSql");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("storedAfter");
    const QString changed = "Record was changed by another user since it was read (table tWajibPajak.db)";
    QTest::newRow("name changed") << "UPDATE tWajibPajak SET \"Nama Wajib Pajak\" = 'Ani Lain' WHERE NPWP = '100'" << changed
                                  << QStringList{"100|Ani Lain|1", "200|Budi|2"};
    // The record still exists under another key, so the error must say changed, not deleted,
    // though a search for key 100 finds nothing.
    QTest::newRow("key changed") << "UPDATE tWajibPajak SET NPWP = '150' WHERE NPWP = '100'" << changed
                                 << QStringList{"150|Ana|1", "200|Budi|2"};
    QTest::newRow("removed") << "DELETE FROM tWajibPajak WHERE NPWP = '100'"
                             << "Record was deleted by another user since it was read (table tWajibPajak.db)" << QStringList{"200|Budi|2"};
}

void TstTable::changedElsewhereDuringEditIsRefused()
{
    QFETCH(QString, otherSql);
    QFETCH(QString, error);
    QFETCH(QStringList, storedAfter);
    fixture::Location loc;
    loc.addTaxpayers({"100|Ana|1", "200|Budi|2"});
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), 2);
    t.Edit();
    QCOMPARE(fixture::exec(loc.path(), otherSql), QString());
    t.Fields(2)->setAsString("500");
    QString kind;
    bool changedKind = false;
    // Caught by type here because the kind does not tell this error from other engine errors:
    // kind() gives EDBEngineError for it as well. The flag also catches a Post() that raises
    // nothing.
    try {
        t.Post();
    } catch (const ERecordChanged& e) {
        changedKind = true;
        kind = QString::fromLatin1(e.kind());
        QCOMPARE(e.message(), error);
    } catch (const Exception& e) {
        QFAIL(qPrintable("another error: " + e.message()));
    }
    QVERIFY(changedKind);
    QCOMPARE(kind, QString("EDBEngineError"));
    QCOMPARE(loc.taxpayersInOrder(), storedAfter);
    QCOMPARE(t.State(), TDataSetState::dsEdit);
    QCOMPARE(t.Fields(2)->AsString(), QString("500"));
    // Posting the same pending record again is refused again: nothing is stored by retrying.
    QVERIFY(!errorOf([&] { t.Post(); }).isEmpty());
    QCOMPARE(loc.taxpayersInOrder(), storedAfter);

    t.Cancel();
    // Cancel() gives up the edit, and Refresh() brings in what the other program left. In two of
    // the rows key 100 no longer exists, so the view has to settle on the first record there is.
    t.Refresh();
    QCOMPARE(fixture::viewRows(t), storedAfter);
    t.Edit();
    t.Fields(2)->setAsString("700");
    t.Post();
    QStringList expected = storedAfter;
    // Keeps the key and the name and replaces the amount: "150|Ana|1" becomes "150|Ana|700".
    expected[0] = expected[0].section('|', 0, 1) + "|700";
    QCOMPARE(loc.taxpayersInOrder(), expected);
}

// The current record removed elsewhere and not yet re-read: the edit does not begin.
void TstTable::removedElsewhereBeforeEdit()
{
    fixture::Location loc;
    loc.addTaxpayers({"100|Ana|1", "200|Budi|2"});
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(fixture::exec(loc.path(), "DELETE FROM tWajibPajak WHERE NPWP = '100'"), QString());
    // The view has not been refreshed and still shows the record. Edit() reads it again from the
    // file and so notices the loss before anything is typed.
    QCOMPARE(errorOf([&] { t.Edit(); }), QString("Record was deleted by another user since it was read (table tWajibPajak.db)"));
    QCOMPARE(t.State(), TDataSetState::dsBrowse);
    QCOMPARE(loc.taxpayersInOrder(), QStringList("200|Budi|2"));
}

// Two views of the same table: the one that stores second is refused, whichever began first.
void TstTable::otherViewStoredFirst()
{
    fixture::Location loc;
    loc.addTaxpayers({"100|Ana|1"});
    TTable a, b;
    fixture::openTaxpayers(a);
    fixture::openTaxpayers(b);
    // b begins first and stores second, so it is the order of storing that decides. Its change
    // touches another field than a's, and it is refused all the same.
    b.Edit();
    a.Edit();
    a.Fields(1)->setAsString("Ana A");
    a.Post();
    b.Fields(2)->setAsString("2");
    QCOMPARE(errorOf([&] { b.Post(); }), QString("Record was changed by another user since it was read (table tWajibPajak.db)"));
    QCOMPARE(loc.taxpayersInOrder(), QStringList("100|Ana A|1"));
}

// An INTEGER key is the rowid: an edit that changes it moves the record, and the view
// follows it to its new row.
void TstTable::editMovingIntegerKey()
{
    fixture::Location loc;
    const QString path = loc.path("tNomor.db");
    QCOMPARE(fixture::exec(path, "CREATE TABLE tNomor (Id INTEGER PRIMARY KEY, Nama VARCHAR(15));"
                                 "INSERT INTO tNomor VALUES (1, 'Satu'), (2, 'Dua'), (3, 'Tiga')"),
             QString());
    TTable t; // all fields of the table, the key among them
    fixture::point(t, "tNomor.db");
    t.Open();
    QCOMPARE(t.RecordCount(), 3);
    t.Edit();
    t.Fields(0)->setAsString("7");
    t.Fields(1)->setAsString("Tujuh");
    t.Post();
    // Record 1 became 7 and sorts behind 2 and 3, so the current row goes from 0 to 2.
    QCOMPARE(t.CurrentRow(), 2);
    QCOMPARE(t.Fields(0)->AsString(), QString("7"));
    QCOMPARE(fixture::viewRows(t), QStringList({"2|Dua", "3|Tiga", "7|Tujuh"}));
    // The moved record is edited again where it now is.
    t.Edit();
    t.Fields(1)->setAsString("Tujuh Lagi");
    t.Post();
    // Read from the file, not the view: had the second edit still looked for rowid 1, it would
    // have found no record to change.
    QCOMPARE(fixture::query(path, "SELECT * FROM tNomor ORDER BY Id"), QStringList({"2|Dua", "3|Tiga", "7|Tujuh Lagi"}));
}

// A store that meets a lock held elsewhere tells the observer while it waits (here the
// observer itself ends the other program's transaction after a few tries), and stores once
// the lock is free. A store that meets no lock tells nothing.
void TstTable::lockWaitIsReported()
{
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    QList<bool> told;
    bool release = true;
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(loc.path()).constData(), &other), SQLITE_OK);
    // Post() blocks this thread while it waits, so the observer is the only place from which the
    // other transaction can be ended. It does so at the third call, which leaves the store at
    // least one more try.
    TTable::setLockWaitObserver([&](bool waiting) {
        told << waiting;
        if (release && waiting && told.size() == 3) sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    t.Append();
    t.Fields(0)->setAsString("1");
    t.Post();
    QCOMPARE(loc.taxpayersInOrder(), QStringList("1||"));
    // The calls are true for each wait and a single false at the end. Three waits and the closing
    // false make four, the least there can be; more waits are allowed.
    QVERIFY2(told.size() >= 4 && told.last() == false && !told.mid(0, told.size() - 1).contains(false),
             qPrintable(QString::number(told.size())));

    told.clear();
    t.Append();
    t.Fields(0)->setAsString("2");
    t.Post();
    QVERIFY(told.isEmpty());

    // Timed out: told too, and the store fails as before.
    release = false;
    // The observer no longer frees the lock, so the store has to run into its timeout, and 50 ms
    // keeps that short.
    TTable::setBusyTimeout(50);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    t.Append();
    t.Fields(0)->setAsString("3");
    QCOMPARE(errorOf([&] { t.Post(); }), QString("Table tWajibPajak.db is locked by another program"));
    // The closing false comes after a failure too, so a message shown during the wait can be taken
    // away either way.
    QVERIFY(!told.isEmpty() && told.last() == false);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The observer refers to locals of this test, among them the closed connection, so it must not
    // stay installed.
    TTable::setLockWaitObserver({});
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstTable)
#include "tst_table.moc"
