// Passwords are stored as argon2id hashes of the text after its cut to the field width.

#include "Fixture.h"

#include "data/Table.h"

#include <QTest>

using namespace pajak;

namespace {

struct UserView {
    TTable t;
    UserView()
    {
        fixture::addUserFields(t);
        fixture::point(t, "tUser.db");
        t.Open();
    }
    void add(const QString& user, const QString& password)
    {
        t.Append();
        t.Fields(0)->setAsString("Nama " + user);
        t.Fields(1)->setAsString(user);
        t.Fields(2)->setAsString(password);
        t.Post();
    }
};

QString storedPassword(const fixture::Location& loc, const QString& user)
{
    return fixture::query(loc.path("tUser.db"), QString("SELECT Password FROM tUser WHERE Username = '%1'").arg(user)).value(0);
}

} // namespace

class TstPassword : public QObject {
    Q_OBJECT
private slots:
    void storedAsHashOfCutText();
    void matches_data();
    void matches();
    void emptyStaysEmpty();
    void settingHeldTextKeepsIt();
    void changedPasswordIsHashedAgain();
    void keptClearTextIsHashed();
    void keepRestoresTheStoredPassword();
};

void TstPassword::storedAsHashOfCutText()
{
    fixture::Location loc;
    UserView v;
    v.add("ana", "rahasia-panjang"); // 15 characters; the width is 10
    const QString stored = storedPassword(loc, "ana");
    QVERIFY2(stored.startsWith("$argon2id$"), qPrintable(stored));
    QVERIFY(!stored.contains("rahasia"));
    QCOMPARE(v.t.Fields(2)->AsString(), stored); // reading gives the stored text
    QVERIFY(TPasswordField::matches(stored, "rahasia-pa", 10));
    QVERIFY(TPasswordField::matches(stored, "rahasia-panjang", 10)); // cut the same way
    QVERIFY(!TPasswordField::matches(stored, "rahasia-p", 10));
}

void TstPassword::matches_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty matches empty") << ""
                                         << "" << true;
    QTest::newRow("empty does not match text") << ""
                                               << "x" << false;
    QTest::newRow("unhashed value from before") << "lama"
                                                << "lama" << true;
    QTest::newRow("unhashed value, other text") << "lama"
                                                << "baru" << false;
    QTest::newRow("a hash is not its own password") << "$argon2id$v=19$m=65536,t=2,p=1$x$y"
                                                    << "$argon2id$v=19$m=65536,t=2,p=1$x$y" << false;
}

void TstPassword::matches()
{
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(TPasswordField::matches(stored, text, 10), expected);
}

void TstPassword::emptyStaysEmpty()
{
    fixture::Location loc;
    UserView v;
    v.add("budi", "");
    QCOMPARE(storedPassword(loc, "budi"), QString(""));
}

// An edit dialog reads the field, shows it and writes it back unchanged: the hash stays.
void TstPassword::settingHeldTextKeepsIt()
{
    fixture::Location loc;
    UserView v;
    v.add("cici", "kunci");
    const QString before = storedPassword(loc, "cici");
    v.t.Edit();
    const QString shown = v.t.Fields(2)->AsString();
    v.t.Fields(0)->setAsString("Cici Baru");
    v.t.Fields(2)->setAsString(shown);
    v.t.Post();
    QCOMPARE(storedPassword(loc, "cici"), before);
    QVERIFY(TPasswordField::matches(storedPassword(loc, "cici"), "kunci", 10));
}

void TstPassword::changedPasswordIsHashedAgain()
{
    fixture::Location loc;
    UserView v;
    v.add("dedi", "lama");
    v.t.Edit();
    v.t.Fields(2)->setAsString("baru");
    v.t.Post();
    const QString stored = storedPassword(loc, "dedi");
    QVERIFY(TPasswordField::matches(stored, "baru", 10));
    QVERIFY(!TPasswordField::matches(stored, "lama", 10));
    v.t.Edit();
    v.t.Fields(2)->setAsString("");
    v.t.Post();
    QCOMPARE(storedPassword(loc, "dedi"), QString(""));
}

// A password stored in clear text by older data is hashed when it is kept on the next store.
void TstPassword::keptClearTextIsHashed()
{
    fixture::Location loc;
    QCOMPARE(fixture::exec(loc.path("tUser.db"), "INSERT INTO tUser VALUES ('Eka', 'eka', 'lama12')"), QString());
    UserView v;
    v.t.Edit();
    v.t.Fields(0)->setAsString("Eka Baru");
    v.t.Fields(2)->setAsString(v.t.Fields(2)->AsString());
    v.t.Post();
    const QString stored = storedPassword(loc, "eka");
    QVERIFY2(stored.startsWith("$argon2id$"), qPrintable(stored));
    QVERIFY(TPasswordField::matches(stored, "lama12", 10));
}

// keep() gives the edited record the password it was stored with, also after another text
// was set into the field, and after a store of it failed; a new record gets none.
void TstPassword::keepRestoresTheStoredPassword()
{
    fixture::Location loc;
    UserView v;
    v.add("fani", "asli");
    v.add("gita", "");
    const QString before = storedPassword(loc, "fani");
    v.t.First();
    v.t.Edit();
    v.t.Fields(1)->setAsString("gita"); // a duplicate key: the store fails
    v.t.Fields(2)->setAsString("lain");
    QVERIFY(!fixture::errorOf([&] { v.t.Post(); }).isEmpty());
    static_cast<TPasswordField*>(v.t.Fields(2))->keep();
    v.t.Fields(1)->setAsString("fani");
    v.t.Post();
    QCOMPARE(storedPassword(loc, "fani"), before);

    v.t.Append();
    static_cast<TPasswordField*>(v.t.Fields(2))->keep();
    QCOMPARE(v.t.Fields(2)->AsString(), QString());
    v.t.Cancel();

    QCOMPARE(fixture::exec(loc.path("tUser.db"), "UPDATE tUser SET Password = 'jelas' WHERE Username = 'fani'"), QString());
    v.t.Refresh();
    v.t.First();
    v.t.Edit();
    static_cast<TPasswordField*>(v.t.Fields(2))->keep();
    v.t.Post();
    QVERIFY(storedPassword(loc, "fani").startsWith("$argon2id$"));
    QVERIFY(TPasswordField::matches(storedPassword(loc, "fani"), "jelas", 10));
}

QTEST_GUILESS_MAIN(TstPassword)
#include "tst_password.moc"
