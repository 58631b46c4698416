// pajak-data signin on|off|show on an embedded and a server location, and the register's check
// of a password on the server (the embedded one is driven through the dialog's tests).

#include "Fixture.h"
#include "PgCluster.h"
#include "RunTool.h"

#include "data/Alias.h"
#include "data/PasswordHash.h"
#include "data/Widths.h"
#include "location/SignIn.h"
#include "location/WrongTries.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

using namespace pajak;

namespace {

using runtool::Run;
using runtool::tool;

PgCluster& cluster()
{
    static PgCluster c;
    return c;
}

// A home with location ZR made by init, embedded or on a database of its own on the server,
// whose register is filled by SQL behind the program's back.
struct Home {
    QTemporaryDir tmp;
    bool server;
    QString db;
    explicit Home(bool onServer) : server(onServer)
    {
        static int n = 0;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("share")));
        if (server) {
            db = QStringLiteral("signin%1").arg(++n);
            cluster().psql("postgres", "CREATE DATABASE " + db);
            QCOMPARE(tool({"init", cluster().uri("pajak", db)}).code, 0);
        } else {
            QCOMPARE(tool({"init", tmp.filePath("ZR")}).code, 0);
        }
    }
    void sql(const QString& text) const
    {
        if (server) {
            QString out;
            QVERIFY2(cluster().psql(db, text, &out), qPrintable(out));
        } else {
            QCOMPARE(fixture::exec(tmp.filePath("ZR/tUser.db"), text), QString());
        }
    }
    void addUser(const QString& name, const QString& stored) const
    {
        sql(QStringLiteral("INSERT INTO \"tUser\" VALUES ('%1', '%1', '%2')").arg(name, stored));
    }
    // Every file of the embedded location with its size and time: what a read-only command leaves as it was.
    QStringList files() const
    {
        QStringList out;
        QDirIterator it(tmp.filePath("ZR"), QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            out << QStringLiteral("%1 %2 %3").arg(f.fileName()).arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
        }
        out.sort();
        return out;
    }
};

void addStores()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("embedded") << false;
    QTest::newRow("server") << true;
}

} // namespace

class TstSigninTool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Without a server only the embedded rows can run; the server's are skipped, said so.
        if (!cluster().ok()) qWarning("no test server: %s", qPrintable(cluster().error()));
    }

    void onIsRefusedWithoutPasswords_data() { addStores(); }
    void onIsRefusedWithoutPasswords()
    {
        QFETCH(bool, server);
        if (server && !cluster().ok()) QSKIP("no test server");
        Home home(server);
        Run r = tool({"signin", "on"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QString("pajak-data: signin on: refused: no user in tUser has a password (users: 0); give one "
                                "a password first in Pengolahan Data User\n"));
        home.addUser("budi", "");
        home.addUser("cici", "lama");
        r = tool({"signin", "on"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("(users: 2)"), qPrintable(r.err));
        QCOMPARE(r.out, QString("Users without a password, who cannot sign in: 1\n"
                                "Users with a clear-text password of older data, who cannot sign in until it is set anew: 1\n"));
        QVERIFY(tool({"signin", "show"}).out.startsWith("Sign-in: off\n"));
        QVERIFY(!signin::required("ZR"));
        if (!server) QVERIFY(!QFileInfo::exists(home.tmp.filePath("ZR/tSetting.db")));
    }

    void onOffShow_data() { addStores(); }
    void onOffShow()
    {
        QFETCH(bool, server);
        if (server && !cluster().ok()) QSKIP("no test server");
        Home home(server);
        home.addUser("ana", password::hash("rahasia"));
        home.addUser("budi", "");
        home.addUser("dedi", "");
        const QStringList before = home.files();
        Run r = tool({"signin", "show"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
                 QString("Sign-in: off\nUsers: 3, who can sign in: 1\nUsers without a password, who cannot sign in: 2\nAdmins: none\n"));
        // Reads only: no settings file is made, nothing in the location changes.
        QCOMPARE(home.files(), before);
        QCOMPARE(tool({"signin", "admin", "add", "ana"}).code, 0);

        r = tool({"signin", "on"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("Sign-in is on: the program asks for a user name and password before its main window\n"
                                "Users without a password, who cannot sign in: 2\n"));
        QVERIFY(signin::required("ZR"));
        QVERIFY(tool({"signin", "show"}).out.startsWith("Sign-in: on\n"));

        r = tool({"signin", "off"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("Sign-in is off: the program starts without asking who is at the desk\n"));
        QVERIFY(!signin::required("ZR"));
        QVERIFY(tool({"signin", "show"}).out.startsWith("Sign-in: off\n"));
    }

    // A setting nobody reads as "off" (written by hand) asks for sign-in rather than opening the door.
    void anUnknownValueAsks()
    {
        Home home(false);
        QCOMPARE(fixture::exec(home.tmp.filePath("ZR/tSetting.db"),
                               "CREATE TABLE tSetting (Key VARCHAR(20) NOT NULL PRIMARY KEY, Value VARCHAR(200) NOT NULL);"
                               "INSERT INTO tSetting VALUES ('SignIn', 'yes')"),
                 QString());
        QVERIFY(signin::required("ZR"));
        QVERIFY(tool({"signin", "show"}).out.startsWith("Sign-in: on\n"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList{"signin"};
        QTest::newRow("unknown word") << QStringList{"signin", "maybe"};
        QTest::newRow("two words") << QStringList{"signin", "on", "off"};
        QTest::newRow("an option") << QStringList{"signin", "--on"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        Home home(false);
        const QStringList before = home.files();
        const Run r = tool(args);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err.count('\n'), 1);
        QCOMPARE(home.files(), before);
    }

    // The register on the server answers a check as the embedded one does.
    void checkOnTheServer_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("outcome");
        QTest::newRow("right") << "ana"
                               << "rahasia" << int(signin::Outcome::Match);
        QTest::newRow("wrong") << "ana"
                               << "salah" << int(signin::Outcome::NoMatch);
        QTest::newRow("unknown user") << "zaki"
                                      << "rahasia" << int(signin::Outcome::NoMatch);
        QTest::newRow("without password") << "budi"
                                          << "" << int(signin::Outcome::NoMatch);
        QTest::newRow("clear text") << "cici"
                                    << "lama" << int(signin::Outcome::ClearText);
        QTest::newRow("quote in the name") << "a'; --"
                                           << "rahasia" << int(signin::Outcome::NoMatch);
    }
    void checkOnTheServer()
    {
        QFETCH(QString, user);
        QFETCH(QString, typed);
        QFETCH(int, outcome);
        if (!cluster().ok()) QSKIP("no test server");
        Home home(true);
        home.addUser("ana", password::hash("rahasia"));
        home.addUser("budi", "");
        home.addUser("cici", "lama");
        const signin::Secret secret(typed, pajak::widthsOf("ZR").password);
        QCOMPARE(int(signin::check("ZR", user, secret)), outcome);
    }

    // One rule for every answer: exactly one argon2id verification, whatever the register
    // holds for the name, so that neither the answer nor its time tells which names exist;
    // only a hash matches.
    void oneVerificationPerAnswer_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        for (const bool server : {false, true}) {
            const QString store = server ? QStringLiteral("server: ") : QStringLiteral("embedded: ");
            const auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(store + QLatin1String(name))) << server; };
            row("right") << "ana"
                         << "rahasia" << true;
            row("wrong") << "ana"
                         << "salah" << false;
            row("unknown user") << "zaki"
                                << "rahasia" << false;
            row("no password, none typed") << "budi"
                                           << "" << false;
            row("no password, one typed") << "budi"
                                          << "apa" << false;
            row("clear text, its own text") << "cici"
                                            << "lama" << false;
            row("clear text, another text") << "cici"
                                            << "baru" << false;
        }
    }
    void oneVerificationPerAnswer()
    {
        QFETCH(bool, server);
        QFETCH(QString, user);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        if (server && !cluster().ok()) QSKIP("no test server");
        Home home(server);
        home.addUser("ana", password::hash("rahasia"));
        home.addUser("budi", "");
        home.addUser("cici", "lama");
        const signin::Secret secret(typed, pajak::widthsOf("ZR").password);
        const quint64 before = password::verifications();
        const signin::Outcome outcome = signin::check("ZR", user, secret);
        QCOMPARE(password::verifications() - before, quint64(1));
        QCOMPARE(outcome == signin::Outcome::Match, matches);
    }

    // check-password answers by the same rule as sign-in: an empty or clear-text stored
    // password never matches, and the answer is the same line for every refusal.
    void checkPasswordFollowsTheRule_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("code");
        for (const bool server : {false, true}) {
            const QString store = server ? QStringLiteral("server: ") : QStringLiteral("embedded: ");
            const auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(store + QLatin1String(name))) << server; };
            row("right") << "ana"
                         << "rahasia" << 0;
            row("wrong") << "ana"
                         << "salah" << 1;
            row("unknown user") << "zaki"
                                << "" << 1;
            row("no password, none typed") << "budi"
                                           << "" << 1;
            row("clear text, its own text") << "cici"
                                            << "lama" << 1;
        }
    }
    void checkPasswordFollowsTheRule()
    {
        QFETCH(bool, server);
        QFETCH(QString, user);
        QFETCH(QString, typed);
        QFETCH(int, code);
        if (server && !cluster().ok()) QSKIP("no test server");
        Home home(server);
        home.addUser("ana", password::hash("rahasia"));
        home.addUser("budi", "");
        home.addUser("cici", "lama");
        const Run r = tool({"check-password", user}, typed.toUtf8() + "\n");
        QCOMPARE(r.code, code);
        if (code != 0) QCOMPARE(r.err, QString("pajak-data: the user name or the password does not match\n"));
    }

    // check says how many users cannot sign in, beside the tables' own lines.
    void checkCountsWhoCannotSignIn_data() { addStores(); }
    void checkCountsWhoCannotSignIn()
    {
        QFETCH(bool, server);
        if (server && !cluster().ok()) QSKIP("no test server");
        Home home(server);
        home.addUser("ana", password::hash("rahasia"));
        home.addUser("budi", "");
        home.addUser("cici", "lama");
        const Run r = tool({"check"});
        QVERIFY2(r.out.contains("Users who cannot sign in: 2 of 3"), qPrintable(r.out + r.err));
    }

    // Admins: named by user name, only users of the register with a password; sign-in is
    // turned on only with one of them, so that someone can still manage the users.
    void admins_data() { addStores(); }
    void admins()
    {
        QFETCH(bool, server);
        if (server && !cluster().ok()) QSKIP("no test server");
        Home home(server);
        home.addUser("ana", password::hash("rahasia"));
        home.addUser("budi", "");
        home.addUser("dedi", password::hash("kunci"));
        Run r = tool({"signin", "on"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("no admin with a password"), qPrintable(r.err));
        QVERIFY(!signin::required("ZR"));
        r = tool({"signin", "admin", "add", "zaki"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("zaki"), qPrintable(r.err));
        // An admin who cannot sign in is no admin at the desk: said so, and sign-in stays off.
        QCOMPARE(tool({"signin", "admin", "add", "budi"}).code, 0);
        r = tool({"signin", "on"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("no admin with a password"), qPrintable(r.err));
        r = tool({"signin", "admin", "add", "ana"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("ana is an admin: adds users and changes every user's record in Pengolahan Data User\n"));
        QCOMPARE(tool({"signin", "on"}).code, 0);
        QVERIFY(signin::required("ZR"));
        r = tool({"signin", "show"});
        QVERIFY2(r.out.contains("Admins: ana, budi\n"), qPrintable(r.out));
        // The last admin with a password stays while sign-in is on.
        r = tool({"signin", "admin", "remove", "ana"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("ana"), qPrintable(r.err));
        QCOMPARE(tool({"signin", "admin", "add", "dedi"}).code, 0);
        QCOMPARE(tool({"signin", "admin", "remove", "ana"}).code, 0);
        QVERIFY(tool({"signin", "show"}).out.contains("Admins: budi, dedi\n"));
        QCOMPARE(tool({"signin", "admin", "remove", "zaki"}).code, 1);
        QCOMPARE(tool({"signin", "admin"}).code, 2);
    }

    // Wrong tries are kept in the location, per user: check-password and sign-in count them
    // alike, `signin show` lists who must wait, and the right password clears the count.
    void wrongTriesAreKept_data() { addStores(); }
    void wrongTriesAreKept()
    {
        QFETCH(bool, server);
        if (server && !cluster().ok()) QSKIP("no test server");
        Home home(server);
        home.addUser("ana", password::hash("rahasia"));
        home.addUser("dedi", password::hash("kunci"));
        qputenv("PAJAK_SECOND_MS", "1");
        for (int i = 0; i < 3; ++i) QCOMPARE(tool({"check-password", "ana"}, "salah\n").code, 1);
        QCOMPARE(signin::wrongTries("ZR", "ana"), 3);
        QCOMPARE(signin::wrongTries("ZR", "dedi"), 0);
        Run r = tool({"signin", "show"});
        QVERIFY2(r.out.contains("Waiting after wrong tries: ana (3)\n"), qPrintable(r.out));
        // The fourth waits as the dialog's would, and says so.
        r = tool({"check-password", "ana"}, "salah\n");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("waited 1 s after 3 wrong tries"), qPrintable(r.err));
        QCOMPARE(signin::wrongTries("ZR", "ana"), 4);
        QCOMPARE(tool({"check-password", "ana"}, "rahasia\n").code, 0);
        QCOMPARE(signin::wrongTries("ZR", "ana"), 0);
        QVERIFY(!tool({"signin", "show"}).out.contains("Waiting"));
        qunsetenv("PAJAK_SECOND_MS");
    }

    // On a server, desks with the README's rights alone count one user's tries together:
    // through the owner's function, without any right on the settings.
    void wrongTriesAreSharedByDesks()
    {
        if (!cluster().ok()) QSKIP("no test server");
        Home home(true);
        home.addUser("ana", password::hash("rahasia"));
        home.sql("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'loket') THEN CREATE ROLE loket LOGIN; END IF; END $$");
        home.sql("GRANT SELECT, INSERT, UPDATE ON \"tUser\", \"tWajibPajak\" TO loket; GRANT SELECT ON pajak_changes TO loket; "
                 "GRANT SELECT ON \"tSetting\" TO loket");
        QCOMPARE(tool({"alias", "set", "ZR", cluster().uri("loket", home.db)}).code, 0);
        qputenv("PAJAK_SECOND_MS", "1");
        for (int i = 0; i < 3; ++i) QCOMPARE(tool({"check-password", "ana"}, "salah\n").code, 1);
        QCOMPARE(signin::wrongTries("ZR", "ana"), 3);
        const Run r = tool({"check-password", "ana"}, "rahasia\n");
        qunsetenv("PAJAK_SECOND_MS");
        QVERIFY2(r.code == 0 && r.err.contains("waited 1 s after 3 wrong tries"), qPrintable(r.err));
        QCOMPARE(signin::wrongTries("ZR", "ana"), 0);
        // Nothing else of the settings is the desk's to write through it.
        QString out;
        QVERIFY(!cluster().psql(home.db, "SET ROLE loket; SELECT pajak_signin_try('SignIn', false)", &out));
    }
};

QTEST_GUILESS_MAIN(TstSigninTool)

#include "tst_signintool.moc"
