// pajak-data signin on|off|show on an embedded and a server location, and the register's check
// of a password on the server (the embedded one is driven through the dialog's tests).

#include "Fixture.h"
#include "PgCluster.h"
#include "RunTool.h"

#include "data/Alias.h"
#include "data/PasswordHash.h"
#include "data/Widths.h"
#include "location/SignIn.h"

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
        QCOMPARE(r.out, QString("Sign-in: off\nUsers: 3, who can sign in: 1\nUsers without a password, who cannot sign in: 2\n"));
        // Reads only: no settings file is made, nothing in the location changes.
        QCOMPARE(home.files(), before);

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
};

QTEST_GUILESS_MAIN(TstSigninTool)

#include "tst_signintool.moc"
