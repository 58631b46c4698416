// Sign-in: the dialog "Masuk" against the user register, its growing wait after wrong tries,
// leaving it, and the signed-in user in the main window's title.

#include "DataLocation.h"
#include "ModalDriver.h"

#include "app/Registry.h"
#include "app/Setup.h"
#include "app/SignInDialog.h"
#include "app/Unit1.h"
#include "data/Exception.h"
#include "data/Session.h"
#include "location/SignIn.h"
#include "location/WrongTries.h"
#include "data/Table.h"
#include "forms/Application.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using pajak::TTable;

namespace {

const QString kDesignedTitle = QStringLiteral("Aplikasi Laporan Wajib Pajak");
const QString kNoMatch = QStringLiteral("Username atau password salah.");

// ana with a hashed password, budi without one, cici with one of older data in clear text.
void addUsers(const DataLocation& location)
{
    {
        TTable t;
        fixture::addUserFields(t);
        fixture::point(t, QStringLiteral("tUser.db"));
        t.Open();
        for (const auto& [name, password] : {std::pair{"ana", "rahasia"}, std::pair{"budi", ""}, std::pair{"dedi", "0123456789"}}) {
            t.Append();
            t.Fields(1)->setAsString(QString::fromLatin1(name));
            t.Fields(2)->setAsString(QString::fromLatin1(password));
            t.Post();
        }
    }
    QCOMPARE(fixture::exec(location.tableFile(QStringLiteral("tUser.db")),
                           QStringLiteral("INSERT INTO tUser VALUES ('Cici', 'cici', 'lama')")),
             QString());
}

// Types `user` and `password` into the dialog and presses "Masuk"; returns once the check
// has ended.
void tryOnce(SignInDialog& dialog, const QString& user, const QString& password)
{
    dialog.userEdit()->clear();
    QTest::keyClicks(dialog.userEdit(), user);
    QTest::keyClicks(dialog.passwordEdit(), password);
    QTest::mouseClick(dialog.enterButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog.checking());
}

} // namespace

class TestSignIn : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        pajak::session::setSignedInUser(QString());
        SignInDialog::setSecondLength(1000);
    }

    void cleanup()
    {
        destroyForms();
        pajak::session::setSignedInUser(QString());
    }

    void tries_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("message");
        QTest::newRow("right password") << "ana"
                                        << "rahasia" << true << QString();
        QTest::newRow("wrong password") << "ana"
                                        << "salah" << false << kNoMatch;
        QTest::newRow("password of another user") << "ana"
                                                  << "0123456789" << false << kNoMatch;
        QTest::newRow("name in another case") << "Ana"
                                              << "rahasia" << false << kNoMatch;
        QTest::newRow("unknown user") << "zaki"
                                      << "rahasia" << false << kNoMatch;
        QTest::newRow("no user name") << ""
                                      << "rahasia" << false << kNoMatch;
        QTest::newRow("user without password, none typed") << "budi"
                                                           << "" << false << kNoMatch;
        QTest::newRow("user without password, one typed") << "budi"
                                                          << "apa" << false << kNoMatch;
        // Never matched: the right text is refused as the wrong one is, with the same answer,
        // which tells nobody at the desk that the name exists.
        QTest::newRow("clear text, its own text") << "cici"
                                                  << "lama" << false << kNoMatch;
        QTest::newRow("clear text, another text") << "cici"
                                                  << "baru" << false << kNoMatch;
        // The register keeps a password cut to its field's width, and so is a typed one checked.
        QTest::newRow("longer than the field") << "dedi"
                                               << "0123456789xyz" << true << QString();
        QTest::newRow("shorter than stored") << "dedi"
                                             << "012345678" << false << kNoMatch;
    }

    void tries()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, signedIn);
        QFETCH(QString, message);
        DataLocation location;
        addUsers(location);
        SignInDialog dialog(QStringLiteral("ZR"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Masuk"));
        QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(dialog.userEdit(), user);
        QTest::keyClicks(dialog.passwordEdit(), password);
        QTest::mouseClick(dialog.enterButton(), Qt::LeftButton);
        // The click returned while the hash is still being checked (it takes about 0.1 s): the
        // window's thread is free to paint meanwhile.
        QVERIFY(dialog.checkRunning());
        QVERIFY(!dialog.enterButton()->isEnabled());
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
        QTRY_VERIFY(!dialog.checking());
        QCOMPARE(dialog.result() == QDialog::Accepted, signedIn);
        QCOMPARE(dialog.isVisible(), !signedIn);
        QCOMPARE(pajak::session::signedInUser(), signedIn ? user : QString());
        if (!signedIn) {
            QVERIFY2(dialog.messageLabel()->text().startsWith(message), qPrintable(dialog.messageLabel()->text()));
            QVERIFY(dialog.enterButton()->isEnabled()); // the first wrong tries wait for nothing
        }
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
    }

    void waitGrowsAfterThreeWrongTries()
    {
        QCOMPARE(SignInDialog::waitAfter(0), 0);
        QList<int> waits;
        for (int failures = 1; failures <= 12; ++failures) waits << SignInDialog::waitAfter(failures);
        QCOMPARE(waits, QList<int>({0, 0, 1, 2, 4, 8, 16, 30, 30, 30, 30, 30}));
        QCOMPARE(SignInDialog::waitAfter(1000), 30);
    }

    // Driven by the dialog, with a second made a few milliseconds long: each wrong try from the
    // third on waits as long as the table says, shown as a count of seconds, "Masuk" disabled
    // meanwhile; the right password afterwards still signs in.
    void waitIsCountedDownInTheDialog()
    {
        DataLocation location;
        addUsers(location);
        SignInDialog::setSecondLength(5);
        SignInDialog dialog(QStringLiteral("ZR"));
        QList<int> begun;
        QList<QString> shown;
        QList<bool> enterEnabled;
        connect(&dialog, &SignInDialog::waitBegan, this, [&](int seconds) {
            begun << seconds;
            shown << dialog.waitLabel()->text();
            enterEnabled << dialog.enterButton()->isEnabled();
        });
        dialog.show();
        for (int i = 0; i < 8; ++i) {
            tryOnce(dialog, QStringLiteral("ana"), QStringLiteral("salah"));
            QCOMPARE(dialog.messageLabel()->text(), kNoMatch);
            QTRY_VERIFY(dialog.enterButton()->isEnabled());
            QVERIFY(dialog.waitLabel()->text().isEmpty());
        }
        QCOMPARE(begun, QList<int>({1, 2, 4, 8, 16, 30}));
        QCOMPARE(shown.first(), QStringLiteral("Coba lagi dalam 1 detik."));
        QCOMPARE(shown.last(), QStringLiteral("Coba lagi dalam 30 detik."));
        QCOMPARE(enterEnabled, QList<bool>(6, false));
        tryOnce(dialog, QStringLiteral("ana"), QStringLiteral("rahasia"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The count is the location's, per user name: a restart (a new dialog, as Pajak started
    // again) goes on from it instead of from zero; the right password clears it.
    void wrongTriesSurviveARestart()
    {
        DataLocation location;
        addUsers(location);
        SignInDialog::setSecondLength(5);
        {
            SignInDialog first(QStringLiteral("ZR"));
            first.show();
            for (int i = 0; i < 3; ++i) {
                tryOnce(first, QStringLiteral("ana"), QStringLiteral("salah"));
                QTRY_VERIFY(first.enterButton()->isEnabled());
            }
        }
        QCOMPARE(pajak::signin::wrongTries(QStringLiteral("ZR"), QStringLiteral("ana")), 3);
        QList<int> begun;
        SignInDialog second(QStringLiteral("ZR"));
        connect(&second, &SignInDialog::waitBegan, this, [&](int seconds) { begun << seconds; });
        second.show();
        // Another name has a count of its own.
        tryOnce(second, QStringLiteral("dedi"), QStringLiteral("salah"));
        QCOMPARE(begun, QList<int>());
        tryOnce(second, QStringLiteral("ana"), QStringLiteral("salah"));
        QCOMPARE(begun, QList<int>({2}));
        QTRY_VERIFY(second.enterButton()->isEnabled());
        tryOnce(second, QStringLiteral("ana"), QStringLiteral("rahasia"));
        QCOMPARE(second.result(), int(QDialog::Accepted));
        QCOMPARE(pajak::signin::wrongTries(QStringLiteral("ZR"), QStringLiteral("ana")), 0);
    }

    // Started again during a wait: the try is not answered until the wait is over, so that a
    // restart is no way around it.
    void aRestartWaitsOutTheWait()
    {
        DataLocation location;
        addUsers(location);
        SignInDialog::setSecondLength(60000);
        {
            SignInDialog first(QStringLiteral("ZR"));
            first.show();
            for (int i = 0; i < 3; ++i) tryOnce(first, QStringLiteral("ana"), QStringLiteral("salah"));
        }
        SignInDialog second(QStringLiteral("ZR"));
        QList<int> begun;
        connect(&second, &SignInDialog::waitBegan, this, [&](int seconds) { begun << seconds; });
        second.show();
        tryOnce(second, QStringLiteral("ana"), QStringLiteral("rahasia"));
        QVERIFY(second.isVisible());
        QCOMPARE(pajak::session::signedInUser(), QString());
        QCOMPARE(begun, QList<int>({1}));
        QCOMPARE(second.messageLabel()->text(), QStringLiteral("Terlalu banyak percobaan yang salah untuk username ini."));
        QVERIFY(!second.enterButton()->isEnabled());
        QCOMPARE(pajak::signin::wrongTries(QStringLiteral("ZR"), QStringLiteral("ana")), 3);
    }

    // While a wait is under way, "Masuk" does nothing, neither clicked nor through Enter.
    void noTryDuringTheWait()
    {
        DataLocation location;
        addUsers(location);
        SignInDialog::setSecondLength(60000);
        SignInDialog dialog(QStringLiteral("ZR"));
        dialog.show();
        for (int i = 0; i < 3; ++i) tryOnce(dialog, QStringLiteral("ana"), QStringLiteral("salah"));
        QCOMPARE(dialog.waitLabel()->text(), QStringLiteral("Coba lagi dalam 1 detik."));
        QVERIFY(!dialog.enterButton()->isEnabled());
        QSignalSpy refused(&dialog, &SignInDialog::refused);
        QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("rahasia"));
        QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
        QTest::mouseClick(dialog.enterButton(), Qt::LeftButton);
        QVERIFY(!dialog.checking());
        QCOMPARE(dialog.result(), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(refused.count(), 0);
    }

    void leavingEndsStartUp_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Keluar") << "Keluar";
        QTest::newRow("close box") << "close box";
        QTest::newRow("Escape") << "Escape";
    }

    void leavingEndsStartUp()
    {
        QFETCH(QString, how);
        DataLocation location;
        addUsers(location);
        pajak::signin::setRequired(QStringLiteral("ZR"), true);
        createForms();
        bool asked = false;
        onModalNamed(QStringLiteral("SignInDialog"), [&](QWidget* w) {
            auto* dialog = static_cast<SignInDialog*>(w);
            asked = true;
            QVERIFY(!Form1->isVisible());
            QCOMPARE(dialog->leaveButton()->text(), QStringLiteral("Keluar"));
            if (how == QLatin1String("Keluar"))
                QTest::mouseClick(dialog->leaveButton(), Qt::LeftButton);
            else if (how == QLatin1String("close box"))
                dialog->close();
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        bool left = false;
        try {
            signInWhenAsked();
        } catch (const LeftAtSignIn&) {
            left = true;
        }
        QVERIFY(asked);
        QVERIFY(left);
        QVERIFY(!Form1->isVisible());
        QCOMPARE(pajak::session::signedInUser(), QString());
        QCOMPARE(Form1->windowTitle(), kDesignedTitle);
    }

    void titleNamesTheSignedInUser()
    {
        DataLocation location;
        addUsers(location);
        pajak::signin::setRequired(QStringLiteral("ZR"), true);
        createForms();
        QCOMPARE(Form1->windowTitle(), kDesignedTitle);
        onModalNamed(QStringLiteral("SignInDialog"), [&](QWidget* w) {
            auto* dialog = static_cast<SignInDialog*>(w);
            QTest::keyClicks(dialog->userEdit(), QStringLiteral("ana"));
            QTest::keyClicks(dialog->passwordEdit(), QStringLiteral("rahasia"));
            QTest::keyClick(dialog->passwordEdit(), Qt::Key_Return);
        });
        signInWhenAsked();
        QCOMPARE(pajak::session::signedInUser(), QStringLiteral("ana"));
        QCOMPARE(pajak::session::who(), QStringLiteral("ana"));
        QCOMPARE(Form1->windowTitle(), kDesignedTitle + QStringLiteral(" \u2014 ana"));
    }

    // Settings that cannot be read keep the door shut: start-up fails, it does not go on unasked.
    void unreadableSettingsStopStartUp()
    {
        DataLocation location;
        addUsers(location);
        QFile file(location.tableFile(QStringLiteral("tSetting.db")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        createForms();
        QString error;
        try {
            signInWhenAsked();
        } catch (const pajak::Exception& e) {
            error = e.message();
        }
        QVERIFY2(error.contains(QStringLiteral("tSetting.db")), qPrintable(error));
        QVERIFY(!Form1->isVisible());
    }

    // A letterhead text the settings refuse (written by another program) keeps only the report
    // from printing: start-up reads the sign-in setting alone, and asks or not as it says.
    void aRefusedLetterheadLeavesSignInAsSet_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("sign-in off") << false;
        QTest::newRow("sign-in on") << true;
    }

    void aRefusedLetterheadLeavesSignInAsSet()
    {
        QFETCH(bool, on);
        DataLocation location;
        addUsers(location);
        if (on) pajak::signin::setRequired(QStringLiteral("ZR"), true);
        QCOMPARE(fixture::exec(location.tableFile(QStringLiteral("tSetting.db")),
                               QStringLiteral("CREATE TABLE IF NOT EXISTS tSetting (Key VARCHAR(20) NOT NULL PRIMARY KEY, "
                                              "Value VARCHAR(200) NOT NULL); INSERT INTO tSetting VALUES ('line1', 'A' || char(10) || 'B')")),
                 QString());
        createForms();
        bool asked = false;
        if (on)
            onModalNamed(QStringLiteral("SignInDialog"), [&](QWidget* w) {
                asked = true;
                static_cast<QDialog*>(w)->reject();
            });
        bool left = false;
        try {
            signInWhenAsked();
        } catch (const LeftAtSignIn&) {
            left = true;
        }
        QCOMPARE(asked, on);
        QCOMPARE(left, on);
    }

    // Without the setting (and with it off again) start-up asks nobody and names nobody.
    void offAsksNobody_data()
    {
        QTest::addColumn<bool>("turnedOff");
        QTest::newRow("never set") << false;
        QTest::newRow("turned off") << true;
    }

    void offAsksNobody()
    {
        QFETCH(bool, turnedOff);
        DataLocation location;
        addUsers(location);
        if (turnedOff) {
            pajak::signin::setRequired(QStringLiteral("ZR"), true);
            pajak::signin::setRequired(QStringLiteral("ZR"), false);
        }
        QVERIFY(!pajak::signin::required(QStringLiteral("ZR")));
        createForms();
        signInWhenAsked(); // returns at once: no modal window to answer
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(Form1->windowTitle(), kDesignedTitle);
        QCOMPARE(pajak::session::signedInUser(), QString());
    }
};

int main(int argc, char** argv)
{
    pajak::TApplication app(argc, argv);
    TestSignIn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_signin.moc"
