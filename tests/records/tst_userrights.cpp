// Pengolahan Data User while the location asks for sign-in: an admin adds users and changes
// every user's record, everyone else only their own (their own password); a refusal is the
// error box naming the rule, before any dialog. With sign-in off the window is as designed.

#include "QtWarnings.h"
#include "Records.h"

#include "data/PasswordHash.h"
#include "data/Session.h"
#include "forms/Application.h"
#include "location/Rights.h"
#include "location/SignIn.h"

using namespace records;

namespace {

const QString kSaved = QStringLiteral("message: Data Berhasil Disimpan");
const QString kOnlyAdminsAdd = QStringLiteral("error: Hanya admin yang dapat menambah user selama login diaktifkan.");
const QString kOnlyOwn = QStringLiteral("error: Selama login diaktifkan, hanya admin yang dapat mengubah data user lain");
const QString kOwnUsername = QStringLiteral("error: Selama login diaktifkan, hanya admin yang dapat mengganti Username.");

// Moves Form4's current record to `username`'s row.
void selectUser(const QString& username)
{
    Form4->Table1->First();
    while (Form4->Table1Username->AsString() != username && !Form4->Table1->Eof()) Form4->Table1->Next();
    QCOMPARE(Form4->Table1Username->AsString(), username);
}

using Steps = QList<WindowScript::Step>;

// Presses `button` with `steps` armed for what it shows; says what was met.
QStringList press(QAbstractButton* button, const Steps& steps)
{
    WindowScript script(steps);
    click(button);
    return script.log;
}

const WindowScript::Step kRefused{"error: ", pressOk};

Steps addEka()
{
    return {{"Form6",
             [](QWidget*) {
                 retype(Form6->Edit1, "Eka");
                 retype(Form6->Edit2, "eka");
                 retype(Form6->Edit3, "baru");
                 click(Form6->Button1);
             }},
            {kSaved, pressOk}};
}

// Form7 with a new password typed (and a new Username when given), then "Simpan".
WindowScript::Step editTo(const QString& newPassword, const QString& newUsername = {})
{
    return {"Form7", [=](QWidget*) {
                if (!newUsername.isEmpty()) retype(Form7->Edit2, newUsername);
                retype(Form7->Edit3, newPassword);
                click(Form7->Button1);
            }};
}

} // namespace

class TstUserRights : public QObject {
    Q_OBJECT
    std::unique_ptr<Windows> windows_;

    QString passwordOf(const QString& username) const
    {
        for (const QStringList& row : windows_->users())
            if (row[1] == username) return row[2];
        return QStringLiteral("<none>");
    }

    // ana (admin) and budi, both with passwords; sign-in on; Form4 shown.
    void open(bool signInOn, const QString& signedIn)
    {
        windows_ = std::make_unique<Windows>(QList<QStringList>{{"Ana", "ana", pajak::password::hash("a")},
                                                                {"Budi", "budi", pajak::password::hash("b")}});
        pajak::signin::setAdmin(QStringLiteral("ZR"), QStringLiteral("ana"), true);
        if (signInOn) pajak::signin::setRequired(QStringLiteral("ZR"), true);
        pajak::session::setSignedInUser(signedIn);
        Form4->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
    }

private slots:
    void init() { failOnQtWarnings(); }
    void cleanup()
    {
        windows_.reset();
        pajak::session::setSignedInUser({});
    }

    void aClerkChangesOnlyTheirOwnRecord()
    {
        open(true, QStringLiteral("budi"));
        QCOMPARE(press(Form4->Button1, {kRefused}), QStringList({kOnlyAdminsAdd}));
        QCOMPARE(windows_->users().size(), 2);
        const QString anas = passwordOf("ana");
        selectUser("ana");
        const QStringList refused = press(Form4->Button2, {kRefused});
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().startsWith(kOnlyOwn), qPrintable(refused.first()));
        QCOMPARE(passwordOf("ana"), anas);
        // Their own password: changed.
        selectUser("budi");
        QCOMPARE(press(Form4->Button2, {editTo("baru"), {kSaved, pressOk}}), QStringList({"Form7", kSaved}));
        QVERIFY(pajak::TPasswordField::matches(passwordOf("budi"), "baru", 10));
        // Their own Username stays: a new one is refused, the dialog comes back, nothing is stored.
        selectUser("budi");
        QCOMPARE(press(Form4->Button2, {editTo("lagi", "budi2"), kRefused, {"Form7", [](QWidget*) { click(Form7->Button3); }}}),
                 QStringList({"Form7", kOwnUsername, "Form7"}));
        QVERIFY(pajak::TPasswordField::matches(passwordOf("budi"), "baru", 10));
        QCOMPARE(windows_->users().size(), 2);
    }

    void anAdminKeepsEveryone()
    {
        open(true, QStringLiteral("ana"));
        QCOMPARE(press(Form4->Button1, addEka()), QStringList({"Form6", kSaved}));
        QCOMPARE(windows_->users().size(), 3);
        selectUser("budi");
        QCOMPARE(press(Form4->Button2, {editTo("reset"), {kSaved, pressOk}}), QStringList({"Form7", kSaved}));
        QVERIFY(pajak::TPasswordField::matches(passwordOf("budi"), "reset", 10));
    }

    // Sign-in off (the default): as designed, whoever is at the desk.
    void offAsksNothing()
    {
        open(false, QString());
        QCOMPARE(press(Form4->Button1, addEka()), QStringList({"Form6", kSaved}));
        selectUser("ana");
        QCOMPARE(press(Form4->Button2, {editTo("x"), {kSaved, pressOk}}), QStringList({"Form7", kSaved}));
    }
};

int main(int argc, char** argv)
{
    pajak::TApplication app(argc, argv);
    TstUserRights test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_userrights.moc"
