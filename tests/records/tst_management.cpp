// The two management windows with their dialogs: what the add and edit commands store, what
// they report, what a failed store leaves behind, "&Display", and the password rules.

#include "Inputs.h"
#include "PgCluster.h"
#include "QtWarnings.h"
#include "Records.h"

#include "data/Amount.h"
#include "data/Text.h"
#include "forms/Application.h"
#include "forms/FindBar.h"

#include <QClipboard>
#include <QScopeGuard>
#include <QTranslator>

using namespace records;
using Rows = QList<QStringList>;

namespace {

struct EntryDialog {
    pajak::TForm* form;
    QList<QLineEdit*> edits;
    pajak::TButton* simpan;
    pajak::TButton* kosongkan;
    pajak::TButton* keluar;
};

template <typename T>
EntryDialog entry(T* f)
{
    return {f, {f->Edit1, f->Edit2, f->Edit3}, f->Button1, f->Button2, f->Button3};
}

struct Manager {
    pajak::TForm* form;
    pajak::TTable* table;
    pajak::TDBGrid* grid;
    pajak::TButton* tambah;
    pajak::TButton* edit;
    pajak::TButton* display;
    pajak::TButton* keluar;
    EntryDialog addDialog;
    EntryDialog editDialog;
    pajak::TForm* list;
    QString keyField;
};

Manager manager(int n)
{
    if (n == 4)
        return {Form4,
                Form4->Table1,
                Form4->DBGrid1,
                Form4->Button1,
                Form4->Button2,
                Form4->Button3,
                Form4->Button4,
                entry(Form6),
                entry(Form7),
                Form2,
                QStringLiteral("Username")};
    return {Form5,          Form5->Table1, Form5->DBGrid1, Form5->Button1, Form5->Button2,        Form5->Button3,
            Form5->Button4, entry(Form9),  entry(Form8),   Form3,          QStringLiteral("NPWP")};
}

const QString kSaved = QStringLiteral("message: Data Berhasil Disimpan");
const QString kNpwpRule = QStringLiteral("NPWP harus 15 atau 16 angka");
const QString kAmountRule = QStringLiteral("Jumlah Pajak harus angka rupiah bulat, paling banyak 7 angka, tanpa tanda dan tanpa koma");
const QString kAmountStray
    = QStringLiteral("Jumlah Pajak memuat \"%1\", yang bukan angka: tulis jumlahnya dengan angka saja, titik boleh sebagai pemisah ribuan");

// One refusal and what the clerk types then: the message, the box that has the focus with its
// text selected, and the keys typed into it (they replace the selection).
struct Refusal {
    QString message;
    int box;
    QString typed;
};
using Refusals = QList<Refusal>;

// Whether the dialog came back with the focus on `box` and its whole text selected; types
// `keys` into the focus then, as a clerk does, and presses "Simpan".
QString focusAndType(const EntryDialog& d, int box, const QString& keys)
{
    if (!QTest::qWaitForWindowActive(d.form)) return QStringLiteral("dialog not active");
    QLineEdit* edit = d.edits[box];
    if (QApplication::focusWidget() != edit)
        return QStringLiteral("focus on %1, not box %2")
            .arg(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "nothing")
            .arg(box + 1);
    if (edit->selectionStart() != (edit->text().isEmpty() ? -1 : 0) || edit->selectionLength() != edit->text().size())
        return QStringLiteral("box %1 is not selected whole").arg(box + 1);
    typeText(QApplication::focusWidget(), keys);
    click(d.simpan);
    return {};
}

// Types `typed` (when given), presses "Kosongkan" when asked, and ends the dialog `how`.
void fillAndEnd(const EntryDialog& d, const QStringList& typed, bool kosongkan, const QString& how)
{
    for (int i = 0; i < typed.size(); ++i) retype(d.edits[i], typed[i]);
    if (kosongkan) click(d.kosongkan);
    if (how == "Simpan") {
        click(d.simpan);
    } else if (how == "Keluar") {
        click(d.keluar);
    } else if (how == "close") {
        d.form->close();
    } else if (how == "Enter") {
        QVERIFY(QTest::qWaitForWindowActive(d.form));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
}

QStringList boxTexts(const EntryDialog& d) { return texts(d.edits[0], d.edits[1], d.edits[2]); }

// Compares stored rows; a stored password is compared with the text it was made from.
bool sameRows(const Rows& stored, const Rows& expected, bool users)
{
    if (stored.size() != expected.size()) return false;
    for (int r = 0; r < stored.size(); ++r) {
        if (stored[r].value(0) != expected[r].value(0) || stored[r].value(1) != expected[r].value(1)) return false;
        const QString& s = stored[r].value(2);
        const QString& e = expected[r].value(2);
        if (users ? !pajak::TPasswordField::matches(s, e, 0) : s != e) return false;
    }
    return true;
}

QString show(const Rows& rows)
{
    QStringList out;
    for (const QStringList& row : rows) out << QLatin1Char('[') + row.join(QLatin1Char('|')) + QLatin1Char(']');
    return out.join(QLatin1Char(' '));
}

// The grid's selected row is the view's current record and shows `texts` (its columns; an
// amount with its thousands dots).
void verifyGridShowsCurrent(const Manager& m, const QStringList& texts)
{
    const int row = m.table->CurrentRow();
    QVERIFY(row >= 0);
    QCOMPARE(m.grid->currentIndex().row(), row);
    QVERIFY(m.grid->selectionModel()->isRowSelected(row, {}));
    for (int column = 0; column < m.grid->model()->columnCount(); ++column) {
        const bool amountColumn = pajak::amount::isAmountField(m.grid->model()->headerData(column, Qt::Horizontal).toString());
        QCOMPARE(m.grid->model()->index(row, column).data().toString(),
                 amountColumn ? pajak::amount::display(texts.value(column)) : texts.value(column));
    }
}

PgCluster& cluster()
{
    static PgCluster c;
    return c;
}

// Every window made on a data location of its own on the test's server, as a desk's are.
class ServerWindows {
public:
    ServerWindows()
    {
        static int n = 0;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("share"))));
        db_ = QStringLiteral("dialogs%1").arg(++n);
        QVERIFY(cluster().psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE ") + db_));
        QProcess tool;
        tool.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), {QStringLiteral("init"), cluster().uri(QStringLiteral("pajak"), db_)});
        QVERIFY(tool.waitForFinished(60000) && tool.exitCode() == 0);
        createForms();
    }
    ~ServerWindows()
    {
        WindowScript::closeEveryModal();
        destroyForms();
    }
    Rows taxpayers() const
    {
        QString out;
        cluster().psql(db_, QStringLiteral("SELECT * FROM \"tWajibPajak\" ORDER BY \"NPWP\""), &out);
        Rows rows;
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) rows << line.split(QLatin1Char('|'));
        return rows;
    }

private:
    QTemporaryDir home_;
    QString db_;
};

} // namespace

Q_DECLARE_METATYPE(Refusals)

class TestManagement : public QObject {
    Q_OBJECT

    std::unique_ptr<Windows> windows_;
    std::unique_ptr<ServerWindows> serverWindows_;

    // Shows the management window as the main menu leaves it: open, with nothing above it.
    static Manager open(int form)
    {
        Manager m = manager(form);
        m.form->show();
        if (!QTest::qWaitForWindowExposed(m.form)) qWarning("window not exposed");
        return m;
    }

    Rows stored(int form) const { return form == 4 ? windows_->users() : windows_->taxpayers(); }

private slots:
    void init() { failOnQtWarnings(); }
    void cleanup()
    {
        windows_.reset();
        serverWindows_.reset();
    }

    void layout_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QRect>("titleGeometry");
        QTest::addColumn<QRect>("gridGeometry");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QPoint>("keluarAt");
        QTest::addColumn<QStringList>("tabOrder");
        QTest::newRow("Form4") << 4 << "PENGELOLAAN DATA USER" << QRect(48, 16, 325, 26) << QRect(112, 56, 281, 129)
                               << QStringList{"Nama", "Username"} << QPoint(216, 200)
                               << QStringList{"Button1", "Button2", "Button3", "DBGrid1", "Button4"};
        QTest::newRow("Form5") << 5 << "PENGELOLAAN DATA WAJIB PAJAK" << QRect(16, 16, 425, 26) << QRect(120, 56, 297, 120)
                               << QStringList{"NPWP", "Nama Wajib Pajak", "Jumlah Pajak"} << QPoint(240, 192)
                               << QStringList{"DBGrid1", "Button1", "Button2", "Button3", "Button4"};
    }

    void layout()
    {
        QFETCH(int, form);
        QFETCH(QString, title);
        QFETCH(QRect, titleGeometry);
        QFETCH(QRect, gridGeometry);
        QFETCH(QStringList, columns);
        QFETCH(QPoint, keluarAt);
        QFETCH(QStringList, tabOrder);
        windows_ = std::make_unique<Windows>(Rows{{"Ani", "ani", "x"}}, Rows{{"1", "Ani", "5"}});
        const Manager m = manager(form);
        auto* label = m.form->findChild<QLabel*>(QStringLiteral("Label1"));
        QCOMPARE(label->text(), title);
        QCOMPARE(label->geometry(), titleGeometry);
        QCOMPARE(label->font().family(), QStringLiteral("Times New Roman"));
        QCOMPARE(label->font().pointSize(), 18);
        QVERIFY(label->font().bold());
        QCOMPARE(m.grid->geometry(), gridGeometry);
        QCOMPARE(m.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QStringList shown;
        for (int c = 0; c < m.grid->model()->columnCount(); ++c) shown << m.grid->columnField(c);
        QCOMPARE(shown, columns); // no Password column for the users
        const QList<QPair<pajak::TButton*, QString>> buttons{{m.tambah, "&Tambah"},
                                                             {m.edit, "&Edit"},
                                                             {m.display, "&Display"},
                                                             {m.keluar, "&Keluar"}};
        const QList<QPoint> at{{24, 64}, {24, 104}, {24, 144}, keluarAt};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(buttons[i].first->text(), buttons[i].second);
            QCOMPARE(buttons[i].first->geometry(), QRect(at[i], QSize(75, 25)));
        }
        // The view's fixed field list, with its field objects.
        const QStringList objects = form == 4 ? QStringList{"Table1Nama", "Table1Username", "Table1Password"}
                                              : QStringList{"Table1NPWP", "Table1NamaWajibPajak", "Table1JumlahPajak"};
        const QList<int> widths = form == 4 ? QList<int>{15, 10, 10} : QList<int>{16, 15, 7};
        QCOMPARE(m.table->FieldCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m.table->Fields(i)->objectName(), objects[i]);
            QCOMPARE(m.table->Fields(i)->Size(), widths[i]);
        }

        // Tab order, from the focus the window starts with.
        QStringList focusedInTurn;
        WindowScript script({{m.form->objectName(), [&](QWidget* w) {
                                  QVERIFY(QTest::qWaitForWindowActive(w));
                                  for (int i = 0; i <= tabOrder.size(); ++i) {
                                      focusedInTurn << QApplication::focusWidget()->objectName();
                                      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                                  }
                                  m.form->Close();
                              }}});
        QCOMPARE(m.form->ShowModal(), int(pajak::mrCancel));
        QCOMPARE(focusedInTurn, tabOrder + QStringList{tabOrder.first()});
    }

    void keluarCloses_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("Form4") << 4;
        QTest::newRow("Form5") << 5;
    }

    void keluarCloses()
    {
        QFETCH(int, form);
        windows_ = std::make_unique<Windows>();
        const Manager m = manager(form);
        WindowScript script({{m.form->objectName(), [&](QWidget*) { click(m.keluar); }}});
        QCOMPARE(m.form->ShowModal(), int(pajak::mrCancel));
        QCOMPARE(script.log, QStringList{m.form->objectName()});
    }

    // One command each: the dialog's starting texts, what the operator does there, what is
    // stored and whether it is reported as saved.
    void command_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<Rows>("seed");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("startTexts");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("kosongkan");
        QTest::addColumn<QString>("how");
        QTest::addColumn<Rows>("expected");

        const Rows oneTaxpayer{{"000000000000200", "Lama", "1"}};
        const QStringList oneTaxpayerTexts{"000000000000200", "Lama", "1"};
        // Texts as long as their fields, counted in characters (one of them outside the
        // basic plane, two UTF-16 units), are stored whole; the printed NPWP and amount as
        // their digits.
        QTest::newRow("taxpayer add: as long as the fields")
            << 5 << Rows{} << "add" << QStringList{"", "", "0"}
            << QStringList{"01.234.567.8-901.000", "Budi Santoso \U0001F600W", "1.250.000"} << false << "Simpan"
            << Rows{{"012345678901000", "Budi Santoso \U0001F600W", "1250000"}};
        QTest::newRow("taxpayer add: a 16-digit NPWP")
            << 5 << Rows{} << "add" << QStringList{"", "", "0"} << QStringList{"3201234567890001", "Siti", "5000"} << false << "Simpan"
            << Rows{{"3201234567890001", "Siti", "5000"}};
        QTest::newRow("taxpayer edit: to a 16-digit NPWP")
            << 5 << Rows{{"012345678901234", "Lama", "1"}} << "edit" << QStringList{"012345678901234", "Lama", "1"}
            << QStringList{"0012345678901234", "Lama", "1"} << false << "Simpan" << Rows{{"0012345678901234", "Lama", "1"}};
        QTest::newRow("taxpayer add: into a filled table")
            << 5 << oneTaxpayer << "add" << QStringList{"", "", "0"} << QStringList{"000000000000100", "Baru", "2"} << false << "Simpan"
            << Rows{{"000000000000200", "Lama", "1"}, {"000000000000100", "Baru", "2"}};
        QTest::newRow("taxpayer add: Keluar writes nothing")
            << 5 << oneTaxpayer << "add" << QStringList{"", "", "0"} << QStringList{"000000000000100", "Baru", "2"} << false << "Keluar"
            << oneTaxpayer;
        QTest::newRow("taxpayer add: the close box writes nothing")
            << 5 << oneTaxpayer << "add" << QStringList{"", "", "0"} << QStringList{"000000000000100", "Baru", "2"} << false << "close"
            << oneTaxpayer;
        QTest::newRow("taxpayer edit: on an empty table stores a first record")
            << 5 << Rows{} << "edit" << QStringList{"", "", ""} << QStringList{"000000000000300", "Pertama", "10"} << false << "Simpan"
            << Rows{{"000000000000300", "Pertama", "10"}};
        QTest::newRow("taxpayer edit: as long as the fields")
            << 5 << oneTaxpayer << "edit" << oneTaxpayerTexts << QStringList{"000000000000200", "Nama Wajib Paja", "1234567"} << false
            << "Simpan" << Rows{{"000000000000200", "Nama Wajib Paja", "1234567"}};
        QTest::newRow("taxpayer edit: a new key")
            << 5 << oneTaxpayer << "edit" << oneTaxpayerTexts << QStringList{"000000000000201", "Lama", "1"} << false << "Simpan"
            << Rows{{"000000000000201", "Lama", "1"}};
        QTest::newRow("taxpayer edit: Enter on the first showing presses Simpan")
            << 5 << oneTaxpayer << "edit" << oneTaxpayerTexts << QStringList{} << false << "Enter" << oneTaxpayer;
        QTest::newRow("taxpayer edit: Keluar writes nothing")
            << 5 << oneTaxpayer << "edit" << oneTaxpayerTexts << QStringList{"000000000000201", "Baru", "2"} << false << "Keluar"
            << oneTaxpayer;
        QTest::newRow("taxpayer edit: the close box writes nothing")
            << 5 << oneTaxpayer << "edit" << oneTaxpayerTexts << QStringList{"000000000000201", "Baru", "2"} << false << "close"
            << oneTaxpayer;

        const Rows oneUser{{"Ani", "ani", ""}};
        const QStringList oneUserTexts{"Ani", "ani", ""};
        QTest::newRow("user add: as long as the fields")
            << 4 << Rows{} << "add" << QStringList{"", "", ""} << QStringList{"Nama Yang Panja", "penggunaxy", ""} << false << "Simpan"
            << Rows{{"Nama Yang Panja", "penggunaxy", ""}};
        QTest::newRow("user add: into a filled table") << 4 << oneUser << "add" << QStringList{"", "", ""} << QStringList{"Budi", "budi", ""}
                                                       << false << "Simpan" << Rows{{"Ani", "ani", ""}, {"Budi", "budi", ""}};
        QTest::newRow("user add: Keluar writes nothing")
            << 4 << oneUser << "add" << QStringList{"", "", ""} << QStringList{"Budi", "budi", ""} << false << "Keluar" << oneUser;
        QTest::newRow("user add: the close box writes nothing")
            << 4 << oneUser << "add" << QStringList{"", "", ""} << QStringList{"Budi", "budi", ""} << false << "close" << oneUser;
        QTest::newRow("user edit: on an empty table stores a first record")
            << 4 << Rows{} << "edit" << QStringList{"", "", ""} << QStringList{"Citra", "citra", ""} << false << "Simpan"
            << Rows{{"Citra", "citra", ""}};
        QTest::newRow("user edit: as long as the fields")
            << 4 << oneUser << "edit" << oneUserTexts << QStringList{"Ani Nurhayati P", "ani_nurhay", ""} << false << "Simpan"
            << Rows{{"Ani Nurhayati P", "ani_nurhay", ""}};
        QTest::newRow("user edit: Keluar writes nothing")
            << 4 << oneUser << "edit" << oneUserTexts << QStringList{"Budi", "budi", ""} << false << "Keluar" << oneUser;
        QTest::newRow("user edit: the close box writes nothing")
            << 4 << oneUser << "edit" << oneUserTexts << QStringList{"Budi", "budi", ""} << false << "close" << oneUser;
    }

    void command()
    {
        QFETCH(int, form);
        QFETCH(Rows, seed);
        QFETCH(QString, command);
        QFETCH(QStringList, startTexts);
        QFETCH(QStringList, typed);
        QFETCH(bool, kosongkan);
        QFETCH(QString, how);
        QFETCH(Rows, expected);
        windows_ = form == 4 ? std::make_unique<Windows>(seed) : std::make_unique<Windows>(Rows{}, seed);
        const Manager m = open(form);
        const EntryDialog& d = command == "add" ? m.addDialog : m.editDialog;
        // Texts left over from an earlier showing never reach the next one.
        for (QLineEdit* edit : d.edits) edit->setText(QStringLiteral("sisa"));

        QStringList shownTexts;
        const bool saves = how == "Simpan" || how == "Enter";
        QList<WindowScript::Step> steps{{d.form->objectName(), [&](QWidget*) {
                                             shownTexts = boxTexts(d);
                                             fillAndEnd(d, typed, kosongkan, how);
                                         }}};
        if (saves) steps.append({kSaved, pressOk});
        WindowScript script(steps);
        click(command == "add" ? m.tambah : m.edit);

        QCOMPARE(script.log, (saves ? QStringList{d.form->objectName(), kSaved} : QStringList{d.form->objectName()}));
        QCOMPARE(shownTexts, startTexts);
        const Rows rows = stored(form);
        QVERIFY2(sameRows(rows, expected, form == 4), qPrintable(show(rows)));
        QCOMPARE(m.table->State(), pajak::TDataSetState::dsBrowse);
        if (saves && !expected.isEmpty()) {
            // The stored record is the current one, in the grid too.
            const QStringList record = command == "add" ? expected.last() : expected.first();
            QCOMPARE(m.table->FieldText(0), record[0]);
            QCOMPARE(m.table->FieldText(1), record[1]);
            verifyGridShowsCurrent(m, form == 4 ? record.mid(0, 2) : record);
        }
    }

    // A box its field's rule refuses (an empty NPWP or name, an amount that is no number)
    // stores nothing: a message names the field and the rule, and the dialog comes back with
    // the focus on that box and its text selected, so that the keys typed next replace it.
    void refusedByRules_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<Rows>("seed");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("kosongkan");
        QTest::addColumn<Refusals>("refusals");
        QTest::addColumn<Rows>("expected");
        const QString npwp = QStringLiteral("012345678901000");
        const Rows oneTaxpayer{{"000000000000200", "Lama", "1"}};
        const Rows oneUser{{"Ani", "ani", ""}};
        QTest::newRow("taxpayer add: untouched")
            << 5 << Rows{} << "add" << QStringList{} << false
            << Refusals{{kNpwpRule, 0, "01.234.567.8-901.000"}, {"Nama Wajib Pajak tidak boleh kosong", 1, "Budi"}}
            << Rows{{npwp, "Budi", "0"}};
        QTest::newRow("taxpayer add: an amount that is not a number")
            << 5 << Rows{} << "add" << QStringList{npwp, "Ani", "sepuluh"} << false << Refusals{{kAmountStray.arg("s"), 2, "10"}}
            << Rows{{npwp, "Ani", "10"}};
        QTest::newRow("taxpayer add: Kosongkan after typing")
            << 5 << Rows{} << "add" << QStringList{npwp, "X", "5"} << true
            << Refusals{{kNpwpRule, 0, npwp}, {"Nama Wajib Pajak tidak boleh kosong", 1, "X"}} << Rows{{npwp, "X", "0"}};
        QTest::newRow("taxpayer edit: Kosongkan")
            << 5 << oneTaxpayer << "edit" << QStringList{} << true
            << Refusals{{kNpwpRule, 0, "000000000000200"}, {"Nama Wajib Pajak tidak boleh kosong", 1, "Lama"}}
            << Rows{{"000000000000200", "Lama", "0"}};
        QTest::newRow("taxpayer edit: the amount emptied")
            << 5 << oneTaxpayer << "edit" << QStringList{"000000000000200", "Lama", ""} << false << Refusals{{kAmountRule, 2, "7"}}
            << Rows{{"000000000000200", "Lama", "7"}};
        // Stored by an older program: shown as it is, and stored again only once it passes.
        QTest::newRow("taxpayer edit: a record stored before the rules")
            << 5 << Rows{{"ABCDEFGHIJ", "Lama", "12a50"}} << "edit" << QStringList{} << false
            << Refusals{{kNpwpRule, 0, "012345678901000"}, {kAmountStray.arg("a"), 2, "1250"}} << Rows{{npwp, "Lama", "1250"}};
        QTest::newRow("user add: untouched") << 4 << Rows{} << "add" << QStringList{} << false
                                             << Refusals{{"Nama tidak boleh kosong", 0, "Budi"}, {"Username tidak boleh kosong", 1, "budi"}}
                                             << Rows{{"Budi", "budi", ""}};
        QTest::newRow("user add: a user name of spaces")
            << 4 << Rows{} << "add" << QStringList{"Budi", "   ", ""} << false << Refusals{{"Username tidak boleh kosong", 1, "budi"}}
            << Rows{{"Budi", "budi", ""}};
        QTest::newRow("user edit: Kosongkan") << 4 << oneUser << "edit" << QStringList{} << true
                                              << Refusals{{"Nama tidak boleh kosong", 0, "Ani"}, {"Username tidak boleh kosong", 1, "ani"}}
                                              << oneUser;
    }

    void refusedByRules()
    {
        QFETCH(int, form);
        QFETCH(Rows, seed);
        QFETCH(QString, command);
        QFETCH(QStringList, typed);
        QFETCH(bool, kosongkan);
        QFETCH(Refusals, refusals);
        QFETCH(Rows, expected);
        windows_ = form == 4 ? std::make_unique<Windows>(seed) : std::make_unique<Windows>(Rows{}, seed);
        const Manager m = open(form);
        const EntryDialog& d = command == "add" ? m.addDialog : m.editDialog;
        QStringList problems, storedMeanwhile;
        QList<WindowScript::Step> steps{{d.form->objectName(), [&](QWidget*) { fillAndEnd(d, typed, kosongkan, "Simpan"); }}};
        QStringList log{d.form->objectName()};
        for (const Refusal& r : std::as_const(refusals)) {
            steps.append({"message: " + r.message, pressOk});
            steps.append({d.form->objectName(), [&, r](QWidget*) {
                              storedMeanwhile << show(stored(form));
                              if (const QString p = focusAndType(d, r.box, r.typed); !p.isEmpty()) problems << r.message + ": " + p;
                          }});
            log << "message: " + r.message << d.form->objectName();
        }
        steps.append({kSaved, pressOk});
        log << kSaved;
        WindowScript script(steps);
        click(command == "add" ? m.tambah : m.edit);

        QCOMPARE(script.log, log);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        for (const QString& rows : std::as_const(storedMeanwhile)) QCOMPARE(rows, show(seed)); // nothing stored while refused
        QVERIFY2(sameRows(stored(form), expected, form == 4), qPrintable(show(stored(form))));
        QCOMPARE(m.table->State(), pajak::TDataSetState::dsBrowse);
    }

    // The register's table of NPWPs and amounts, typed into the add dialog on table files
    // and on a server: accepted ones are stored as their digits; a refused one is named, and
    // the dialog comes back as typed with the focus on its box.
    void inputTable_data()
    {
        QTest::addColumn<inputs::Case>("c");
        QTest::addColumn<bool>("server");
        for (const bool server : {false, true})
            for (const inputs::Case& c : inputs::cases()) QTest::addRow("%s: %s", server ? "server" : "file", c.name) << c << server;
    }

    void inputTable()
    {
        QFETCH(inputs::Case, c);
        QFETCH(bool, server);
        if (server) {
            QVERIFY2(cluster().ok(), qPrintable(cluster().error()));
            serverWindows_ = std::make_unique<ServerWindows>();
        } else {
            windows_ = std::make_unique<Windows>();
        }
        const auto stored = [&] { return server ? serverWindows_->taxpayers() : windows_->taxpayers(); };
        const Manager m = open(5);
        const EntryDialog& d = m.addDialog;
        const int box = c.npwp ? 0 : 2;
        QStringList typed{inputs::kNpwp, "Budi", inputs::kAmount};
        typed[box] = c.text;
        QStringList textsAgain;
        QString focus;
        QList<WindowScript::Step> steps{{d.form->objectName(), [&](QWidget*) { fillAndEnd(d, typed, false, "Simpan"); }}};
        if (c.accepted()) {
            steps.append({kSaved, pressOk});
        } else {
            const QString amountMessage
                = !c.stray.isEmpty() ? kAmountStray.arg(c.stray)
                  : !c.leadingZero.isEmpty()
                      ? QStringLiteral("Jumlah Pajak \"%1\" diawali angka 0: hapus angka 0 di depannya").arg(c.leadingZero)
                      : kAmountRule;
            steps.append({"message: " + (c.npwp ? kNpwpRule : amountMessage), pressOk});
            steps.append({d.form->objectName(), [&](QWidget*) {
                              textsAgain = boxTexts(d);
                              (void)QTest::qWaitForWindowActive(d.form); // the focus below tells when it never did
                              focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
                              click(d.keluar);
                          }});
        }
        WindowScript script(steps);
        click(m.tambah);
        QVERIFY2(script.finished(), qPrintable(script.log.join(" / ")));
        if (c.accepted()) {
            QStringList row = typed;
            row[box] = c.stored;
            QCOMPARE(stored(), Rows{row});
        } else {
            QCOMPARE(stored(), Rows{});
            QCOMPARE(textsAgain, typed);
            QCOMPARE(focus, d.edits[box]->objectName());
        }
    }

    // An immediate edit after an add shows the texts just stored, also when the new
    // record's place in key order is not the last.
    void editRightAfterAdd_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("cut");
        QTest::newRow("taxpayer") << 5 << QStringList{"0012345678901234", "Budi Santoso Wi", "1234567"}
                                  << QStringList{"0012345678901234", "Budi Santoso Wi", "1234567"};
        QTest::newRow("user") << 4 << QStringList{"Aaaaa Bbbbb Ccc", "aaaaabbbbb", ""} << QStringList{"Aaaaa Bbbbb Ccc", "aaaaabbbbb", ""};
    }

    void editRightAfterAdd()
    {
        QFETCH(int, form);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, cut);
        windows_ = std::make_unique<Windows>(Rows{{"Zaki", "zaki", ""}, {"Yuni", "yuni", ""}},
                                             Rows{{"900000000000000", "Zaki", "1"}, {"800000000000000", "Yuni", "2"}});
        const Manager m = open(form);
        QStringList editTexts;
        WindowScript script({{m.addDialog.form->objectName(), [&](QWidget*) { fillAndEnd(m.addDialog, typed, false, "Simpan"); }},
                             {kSaved, pressOk},
                             {m.editDialog.form->objectName(), [&](QWidget*) {
                                  editTexts = boxTexts(m.editDialog);
                                  click(m.editDialog.keluar);
                              }}});
        click(m.tambah);
        QCOMPARE(m.table->CurrentRow(), 0); // first in key order
        click(m.edit);
        QCOMPARE(script.log.size(), 3);
        QCOMPARE(editTexts, cut);
    }

    // The amount's preset "0" as a clerk meets it: a click into the box selects it, so that
    // "250.000" typed then replaces it (it gave "0250.000"), at every showing; a click into an
    // amount that is not the preset places the cursor as usual, and after "Kosongkan" the
    // preset is selected again.
    void clickIntoPresetAmount()
    {
        windows_ = std::make_unique<Windows>();
        const Manager m = open(5);
        const EntryDialog& add = m.addDialog;
        const EntryDialog& edit = m.editDialog;
        const auto typeInto = [](QLineEdit* box, const QString& keys) {
            QTest::mouseClick(box, Qt::LeftButton);
            typeText(box, keys);
        };
        QStringList presetSelected;
        bool cursorPlaced = false;
        WindowScript script({{add.form->objectName(),
                              [&](QWidget*) {
                                  typeInto(add.edits[0], "012345678901000");
                                  typeInto(add.edits[1], "Budi");
                                  QTest::mouseClick(add.edits[2], Qt::LeftButton);
                                  presetSelected << add.edits[2]->selectedText();
                                  typeText(add.edits[2], "250.000");
                                  click(add.simpan);
                              }},
                             {kSaved, pressOk},
                             {add.form->objectName(),
                              [&](QWidget*) {
                                  typeInto(add.edits[0], "012345678901001");
                                  typeInto(add.edits[1], "Cici");
                                  typeInto(add.edits[2], "7");
                                  click(add.simpan);
                              }},
                             {kSaved, pressOk},
                             {edit.form->objectName(),
                              [&](QWidget* window) {
                                  // Active first: an activation that comes after the click would
                                  // move the focus on.
                                  QTRY_VERIFY(window->isActiveWindow());
                                  QTest::mouseClick(edit.edits[2], Qt::LeftButton);
                                  cursorPlaced = edit.edits[2]->hasFocus() && !edit.edits[2]->hasSelectedText();
                                  click(edit.kosongkan);
                                  retype(edit.edits[0], "012345678901001");
                                  retype(edit.edits[1], "Cici");
                                  QTest::mouseClick(edit.edits[2], Qt::LeftButton);
                                  presetSelected << edit.edits[2]->selectedText();
                                  typeText(edit.edits[2], "1.500");
                                  click(edit.simpan);
                              }},
                             {kSaved, pressOk}});
        click(m.tambah);
        click(m.tambah);
        click(m.edit);
        QVERIFY2(script.finished(), qPrintable(script.log.join(" / ")));
        QCOMPARE(presetSelected, QStringList({"0", "0"}));
        QVERIFY(cursorPlaced);
        QCOMPARE(windows_->taxpayers(), (Rows{{"012345678901000", "Budi", "250000"}, {"012345678901001", "Cici", "1500"}}));
    }

    // "&Edit" on a wide location: a name longer than its box shows its start, as the clerk
    // reads it, not its end ("ndonesia (Persero) Tbk"), at every showing.
    void editShowsStartOfLongName()
    {
        const QString name = QStringLiteral("PT Bank Rakyat Indonesia (Persero) Tbk Kantor Cabang Jakarta");
        windows_ = std::make_unique<Windows>(Rows{}, Rows{{"000000000000100", name, "12500000000"}}, DataLocation::WideTables);
        const Manager m = open(5);
        const EntryDialog& d = m.editDialog;
        QList<int> shownFrom;
        const auto look = [&](QWidget*) {
            QLineEdit* box = d.edits[1];
            QCOMPARE(box->text(), name);
            QVERIFY(!box->hasFocus());
            // The box keeps its cursor in view: at 0, the name's start is what shows.
            shownFrom << box->cursorPosition();
            click(d.keluar);
        };
        WindowScript script({{d.form->objectName(), look}, {d.form->objectName(), look}});
        click(m.edit);
        click(m.edit);
        QVERIFY2(script.finished(), qPrintable(script.log.join(" / ")));
        QCOMPARE(shownFrom, (QList<int>{0, 0}));
    }

    // A click into the preset amount that slides while the button is down (a hand on a
    // mouse): the preset stays selected, so that "250.000" replaces it. The slide used to
    // move the cursor before the "0" and give "250.0000".
    void slideIntoPresetAmount()
    {
        windows_ = std::make_unique<Windows>();
        const Manager m = open(5);
        const EntryDialog& add = m.addDialog;
        QString selected;
        WindowScript script({{add.form->objectName(),
                              [&](QWidget*) {
                                  typeText(add.edits[0], "012345678901000");
                                  QTest::mouseClick(add.edits[1], Qt::LeftButton);
                                  typeText(add.edits[1], "Budi");
                                  QLineEdit* box = add.edits[2];
                                  const int y = box->height() / 2;
                                  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(box->width() / 2, y));
                                  QTest::mouseMove(box, QPoint(1, y));
                                  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(1, y));
                                  selected = box->selectedText();
                                  typeText(box, "250.000");
                                  click(add.simpan);
                              }},
                             {kSaved, pressOk}});
        click(m.tambah);
        QVERIFY2(script.finished(), qPrintable(script.log.join(" / ")));
        QCOMPARE(selected, QStringLiteral("0"));
        QCOMPARE(windows_->taxpayers(), (Rows{{"012345678901000", "Budi", "250000"}}));
    }

    // As a clerk edits by what is highlighted: a click on a cell, Down twice, "&Edit" opens
    // the record that is highlighted; a click on another row, "&Edit" opens that one.
    void editOpensHighlighted_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("Form4") << 4;
        QTest::newRow("Form5") << 5;
    }

    void editOpensHighlighted()
    {
        QFETCH(int, form);
        Rows users, taxpayers;
        for (int i = 1; i <= 30; ++i) {
            users << QStringList{QStringLiteral("Nama %1").arg(i), QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')), ""};
            taxpayers << QStringList{QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Nama %1").arg(i), "1"};
        }
        windows_ = std::make_unique<Windows>(users, taxpayers);
        const Manager m = open(form);
        const auto highlighted = [&] {
            const QModelIndexList rows = m.grid->selectionModel()->selectedRows();
            return rows.size() == 1 ? m.grid->model()->index(rows.first().row(), form == 4 ? 0 : 1).data().toString() : QString();
        };
        const auto editShows = [&] {
            QString shown;
            WindowScript script({{m.editDialog.form->objectName(), [&](QWidget*) {
                                      shown = boxTexts(m.editDialog).value(form == 4 ? 0 : 1);
                                      click(m.editDialog.keluar);
                                  }}});
            click(m.edit);
            return shown;
        };
        const auto clickRow = [&](int row) {
            QTest::mouseClick(m.grid->viewport(), Qt::LeftButton, {}, m.grid->visualRect(m.grid->model()->index(row, 1)).center());
        };
        clickRow(1);
        QCOMPARE(highlighted(), QStringLiteral("Nama 2"));
        QTest::keyClick(m.grid, Qt::Key_Down);
        QTest::keyClick(m.grid, Qt::Key_Down);
        QCOMPARE(highlighted(), QStringLiteral("Nama 4"));
        QCOMPARE(editShows(), QStringLiteral("Nama 4"));
        clickRow(0);
        QCOMPARE(highlighted(), QStringLiteral("Nama 1"));
        QCOMPARE(editShows(), QStringLiteral("Nama 1"));
    }

    // The find bar as a clerk uses it: Ctrl+F, a name typed, Enter and Shift+Enter through
    // the matches and round, a text that finds nothing, "&Edit" on the match, Esc.
    void findBar_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("Form4") << 4;
        QTest::newRow("Form5") << 5;
    }

    void findBar()
    {
        QFETCH(int, form);
        Rows users, taxpayers;
        for (int i = 1; i <= 30; ++i) {
            users << QStringList{QStringLiteral("Nama %1").arg(i), QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')), ""};
            taxpayers << QStringList{QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Nama %1").arg(i), "1"};
        }
        windows_ = std::make_unique<Windows>(users, taxpayers);
        const Manager m = open(form);
        m.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m.form));
        const QRect gridAt = m.grid->geometry();
        const int nameColumn = form == 4 ? 0 : 1;
        const auto highlighted = [&] {
            const QModelIndexList rows = m.grid->selectionModel()->selectedRows();
            return rows.size() == 1 ? m.grid->model()->index(rows.first().row(), nameColumn).data().toString() : QString();
        };
        pajak::TFindBar* bar = m.grid->findBar();
        QVERIFY(bar && !bar->isVisible());
        QTest::keyClick(m.form, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QCOMPARE(QApplication::focusWidget(), bar->edit());

        const auto waitFor = [&](const QString& name, const QString& state) {
            QTRY_VERIFY(!bar->searching());
            QCOMPARE(highlighted(), name);
            QCOMPARE(m.table->FieldByName(form == 4 ? "Nama" : "Nama Wajib Pajak")->AsString(), name);
            QCOMPARE(bar->stateText(), state);
            // Shown whole, above the bar.
            const QModelIndexList rows = m.grid->selectionModel()->selectedRows();
            const QRect cell = m.grid->visualRect(rows.value(0));
            QVERIFY(cell.bottom() < m.grid->viewport()->height() - bar->height());
        };
        QTest::keyClicks(bar->edit(), "nama 2");
        waitFor("Nama 2", "");
        QTest::keyClick(bar->edit(), Qt::Key_Return);
        waitFor("Nama 20", "");
        QTest::keyClick(bar->edit(), Qt::Key_F3);
        waitFor("Nama 21", "");
        QTest::keyClick(bar->edit(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(bar->edit(), Qt::Key_F3, Qt::ShiftModifier);
        waitFor("Nama 2", "");
        QTest::keyClick(bar->edit(), Qt::Key_Return, Qt::ShiftModifier);
        waitFor("Nama 29", "Kembali ke awal");
        QTest::keyClick(bar->edit(), Qt::Key_Return);
        waitFor("Nama 2", "Kembali ke awal");
        QCOMPARE(QApplication::activeModalWidget(), nullptr); // Enter pressed no button of the window

        // Nothing found: said in the bar, the current record stays.
        QTest::keyClicks(bar->edit(), "x");
        waitFor("Nama 2", "Tidak ditemukan");
        // One letter: the rows are read in the background, the bar says so meanwhile.
        QTest::keyClick(bar->edit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(bar->edit(), "7");
        if (form == 4)
            waitFor("Nama 7", "");
        else
            waitFor("Nama 2", "Tidak ditemukan"); // digits: the start of an NPWP, and none begins with 7
        QTest::keyClick(bar->edit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(bar->edit(), form == 4 ? "u015" : "0.1-5");
        waitFor("Nama 15", "");
        // A control character is refused as the fields refuse it.
        bar->edit()->setText(QString());
        QApplication::clipboard()->setText(QStringLiteral("Na\tma"));
        QTest::keyClick(bar->edit(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(bar->stateText(), QStringLiteral("Karakter kendali tidak dapat dicari"));
        QCOMPARE(highlighted(), QStringLiteral("Nama 15"));

        // "&Edit" opens the record found.
        QString shown;
        WindowScript script({{m.editDialog.form->objectName(), [&](QWidget*) {
                                  shown = boxTexts(m.editDialog).value(nameColumn);
                                  click(m.editDialog.keluar);
                              }}});
        click(m.edit);
        QCOMPARE(shown, QStringLiteral("Nama 15"));

        // Esc closes the bar, not the window; the layout is as designed.
        m.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m.form));
        QTest::keyClick(m.form, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QTest::keyClick(bar->edit(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QVERIFY(m.form->isVisible());
        QCOMPARE(m.grid->geometry(), gridAt);
        QCOMPARE(highlighted(), QStringLiteral("Nama 15"));
        // Leaving the window closes it too.
        QTest::keyClick(m.form, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        click(m.keluar);
        QVERIFY(!bar->isVisible());
    }

    // A duplicate key: the error box names the value, nothing is reported as saved, and the
    // dialog comes back with the texts as typed; corrected, it stores them.
    void duplicateKeyCorrected_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<Rows>("expected");
        QTest::newRow("taxpayer") << 5 << QStringList{"000000000000100", "Budi", "500"} << "000000000000101"
                                  << Rows{{"000000000000100", "Ani", "1"}, {"000000000000101", "Budi", "500"}};
        QTest::newRow("user") << 4 << QStringList{"Budi", "ani", ""} << "budi" << Rows{{"Ani", "ani", ""}, {"Budi", "budi", ""}};
    }

    void duplicateKeyCorrected()
    {
        QFETCH(int, form);
        QFETCH(QStringList, typed);
        QFETCH(QString, corrected);
        QFETCH(Rows, expected);
        windows_ = std::make_unique<Windows>(Rows{{"Ani", "ani", ""}}, Rows{{"000000000000100", "Ani", "1"}});
        const Manager m = open(form);
        const EntryDialog& d = m.addDialog;
        const int keyBox = form == 4 ? 1 : 0;
        QStringList textsAgain;
        QString focusProblem;
        pajak::TDataSetState stateMeanwhile = pajak::TDataSetState::dsInactive;
        WindowScript script({{d.form->objectName(), [&](QWidget*) { fillAndEnd(d, typed, false, "Simpan"); }},
                             {"error: ", pressOk},
                             {d.form->objectName(),
                              [&](QWidget*) {
                                  textsAgain = boxTexts(d);
                                  stateMeanwhile = m.table->State();
                                  // The key's box has the focus, its text selected: the keys replace it.
                                  focusProblem = focusAndType(d, keyBox, corrected);
                              }},
                             {kSaved, pressOk}});
        click(m.tambah);

        QCOMPARE(script.log.size(), 4);
        QCOMPARE(script.log[0], d.form->objectName());
        const QString error = script.log[1];
        QVERIFY2(error.contains(m.keyField) && error.contains(QStringLiteral("'%1'").arg(typed[keyBox])), qPrintable(error));
        QCOMPARE(script.log[2], d.form->objectName());
        QCOMPARE(script.log[3], kSaved);
        QCOMPARE(textsAgain, typed);
        QCOMPARE(focusProblem, QString());
        QCOMPARE(stateMeanwhile, pajak::TDataSetState::dsBrowse); // nothing pending while the dialog is back
        QVERIFY2(sameRows(stored(form), expected, form == 4), qPrintable(show(stored(form))));
        QCOMPARE(m.table->State(), pajak::TDataSetState::dsBrowse);
        verifyGridShowsCurrent(m, form == 4 ? expected.last().mid(0, 2) : expected.last());
    }

    // Abandoned after the error box: nothing is stored, the view is back in browse, and the
    // next command stores its own texts, not the refused record.
    void duplicateKeyAbandoned_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("how");
        for (int form : {4, 5}) {
            const QByteArray f = form == 4 ? "user " : "taxpayer ";
            QTest::newRow(f + "add, Keluar") << form << "add"
                                             << "Keluar";
            QTest::newRow(f + "add, close box") << form << "add"
                                                << "close";
            QTest::newRow(f + "edit, Keluar") << form << "edit"
                                              << "Keluar";
            QTest::newRow(f + "edit, close box") << form << "edit"
                                                 << "close";
        }
    }

    void duplicateKeyAbandoned()
    {
        QFETCH(int, form);
        QFETCH(QString, command);
        QFETCH(QString, how);
        const Rows users{{"Ani", "ani", ""}, {"Budi", "budi", ""}};
        const Rows taxpayers{{"000000000000100", "Ani", "1"}, {"000000000000200", "Budi", "2"}};
        windows_ = std::make_unique<Windows>(users, taxpayers);
        const Rows before = stored(form);
        const Manager m = open(form);
        // The current record is the first in key order ("ani", "100"); the refused texts
        // take the second one's key.
        const QStringList refused = form == 4 ? QStringList{"Cici", "budi", ""} : QStringList{"000000000000200", "Cici", "3"};
        const EntryDialog& d = command == "add" ? m.addDialog : m.editDialog;
        QStringList textsAgain;
        WindowScript script({{d.form->objectName(), [&](QWidget*) { fillAndEnd(d, refused, false, "Simpan"); }},
                             {"error: ", pressOk},
                             {d.form->objectName(), [&](QWidget*) {
                                  textsAgain = boxTexts(d);
                                  fillAndEnd(d, {}, false, how);
                              }}});
        click(command == "add" ? m.tambah : m.edit);
        QCOMPARE(script.log.size(), 3);
        QVERIFY(script.log[1].startsWith("error: "));
        QVERIFY(!script.log.contains(kSaved));
        QCOMPARE(textsAgain, refused);
        QCOMPARE(m.table->State(), pajak::TDataSetState::dsBrowse);
        QCOMPARE(stored(form), before);
        QCOMPARE(m.table->FieldText(1), before.first()[1]);

        // The next add stores what is typed for it.
        const QStringList fresh = form == 4 ? QStringList{"Dodi", "dodi", ""} : QStringList{"000000000000300", "Dodi", "4"};
        WindowScript next(
            {{m.addDialog.form->objectName(), [&](QWidget*) { fillAndEnd(m.addDialog, fresh, false, "Simpan"); }}, {kSaved, pressOk}});
        click(m.tambah);
        QCOMPARE(next.log, (QStringList{m.addDialog.form->objectName(), kSaved}));
        QVERIFY(sameRows(stored(form), before + Rows{fresh}, form == 4));
    }

    // "&Display" shows the list above the management window, with what was just stored, and
    // "&Keluar" there returns to the management window.
    void displayStacksAndReturns_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("typed");
        QTest::newRow("Form4 shows Form2") << 4 << QStringList{"Budi", "budi", "rahasia"};
        QTest::newRow("Form5 shows Form3") << 5 << QStringList{"000000000000100", "Budi", "5"};
    }

    void displayStacksAndReturns()
    {
        QFETCH(int, form);
        QFETCH(QStringList, typed);
        windows_ = std::make_unique<Windows>(Rows{{"Ani", "ani", ""}}, Rows{{"000000000000900", "Ani", "1"}});
        const Manager m = manager(form);
        // The list has been seen once before, from the main menu.
        WindowScript first({{m.list->objectName(), [&](QWidget*) { m.list->Close(); }}});
        m.list->ShowModal();

        bool stacked = false, returned = false;
        QStringList listed;
        WindowScript script({{m.form->objectName(),
                              [&](QWidget*) {
                                  click(m.tambah);
                                  click(m.display);
                                  returned = QApplication::activeModalWidget() == m.form && m.form->isVisible();
                                  click(m.keluar);
                              }},
                             {m.addDialog.form->objectName(), [&](QWidget*) { fillAndEnd(m.addDialog, typed, false, "Simpan"); }},
                             {kSaved, pressOk},
                             {m.list->objectName(), [&](QWidget*) {
                                  stacked = m.form->isVisible() && m.form->isModal();
                                  auto* grid = m.list->findChild<QTableView*>(QStringLiteral("DBGrid1"));
                                  for (int r = 0; r < grid->model()->rowCount(); ++r)
                                      listed << grid->model()->index(r, 0).data().toString();
                                  click(m.list->findChild<QPushButton*>(QStringLiteral("Button1")));
                              }}});
        m.form->ShowModal();
        QCOMPARE(script.log, (QStringList{m.form->objectName(), m.addDialog.form->objectName(), kSaved, m.list->objectName()}));
        QVERIFY(stacked);
        QVERIFY(returned);
        QVERIFY2(listed.contains(typed[0]) && listed.size() == 2, qPrintable(listed.join(',')));
    }

    // Passwords are stored hashed. The edit dialog's password box starts empty at every
    // showing and never holds the stored password: left empty it keeps the password, and
    // what the clerk types into it (a click into the box, End, the keys; Backspace) becomes
    // exactly the new password.
    void passwords()
    {
        windows_ = std::make_unique<Windows>();
        const Manager m = open(4);
        auto add = [&](const QStringList& typed) {
            WindowScript script({{"Form6", [&](QWidget*) { fillAndEnd(m.addDialog, typed, false, "Simpan"); }}, {kSaved, pressOk}});
            click(m.tambah);
            QCOMPARE(script.log.size(), 2);
        };
        // Shows Form7 for the current user, lets `act` work in it and presses "Simpan";
        // gives the password box's text as the dialog was shown.
        auto edit = [&](const std::function<void()>& act) {
            QString shown = QStringLiteral("<not shown>");
            WindowScript script({{"Form7",
                                  [&](QWidget* w) {
                                      QVERIFY(QTest::qWaitForWindowActive(w));
                                      shown = Form7->Edit3->text();
                                      act();
                                      click(Form7->Button1);
                                  }},
                                 {kSaved, pressOk}});
            click(m.edit);
            [&] { QCOMPARE(script.log, (QStringList{"Form7", kSaved})); }();
            return shown;
        };
        auto intoPasswordBox = [] {
            QTest::mouseClick(Form7->Edit3, Qt::LeftButton);
            QTest::keyClick(Form7->Edit3, Qt::Key_End);
        };
        auto passwordOf = [&](const QString& username) {
            for (const QStringList& row : windows_->users())
                if (row[1] == username) return row[2];
            return QStringLiteral("<none>");
        };

        add({"Ani", "ani", "rahasia"});
        const QString hash = passwordOf("ani");
        QVERIFY(hash.startsWith(QLatin1String("$argon2id$")));
        QVERIFY(!hash.contains(QLatin1String("rahasia")));
        QVERIFY(pajak::TPasswordField::matches(hash, "rahasia", 0));

        // Left untouched: the password is kept.
        QCOMPARE(edit([] { retype(Form7->Edit1, "Ani Baru"); }), QString());
        QCOMPARE(passwordOf("ani"), hash);
        QCOMPARE(windows_->users().first()[0], QStringLiteral("Ani Baru"));

        // A click into the box, End, and the new password typed: exactly that password.
        QCOMPARE(edit([&] {
                     intoPasswordBox();
                     QTest::keyClicks(Form7->Edit3, "baru123");
                 }),
                 QString());
        const QString replaced = passwordOf("ani");
        QVERIFY(pajak::TPasswordField::matches(replaced, "baru123", 0));
        QVERIFY(!pajak::TPasswordField::matches(replaced, "rahasia", 0));
        QVERIFY(!pajak::TPasswordField::matches(replaced, "$argon2id$", 0));

        // Backspace in the empty box leaves it empty: kept.
        QCOMPARE(edit([&] {
                     intoPasswordBox();
                     QTest::keyClick(Form7->Edit3, Qt::Key_Backspace);
                 }),
                 QString());
        QCOMPARE(passwordOf("ani"), replaced);

        // Typed, and the last character taken back with Backspace.
        QCOMPARE(edit([&] {
                     intoPasswordBox();
                     QTest::keyClicks(Form7->Edit3, "kunci99");
                     QTest::keyClick(Form7->Edit3, Qt::Key_Backspace);
                 }),
                 QString());
        QVERIFY(pajak::TPasswordField::matches(passwordOf("ani"), "kunci9", 0));
        QVERIFY(!pajak::TPasswordField::matches(passwordOf("ani"), "kunci99", 0));

        // The empty password stays empty.
        add({"Budi", "budi", ""});
        QCOMPARE(passwordOf("budi"), QString());
        QCOMPARE(edit([] {}), QString());
        QCOMPARE(passwordOf("budi"), QString());

        // Older data: a password still stored in clear text is hashed at the next store of
        // that user, and stays the same password.
        insertRows(windows_->usersFile(), QStringLiteral("tUser"), {{"Cici", "cici", "lama"}});
        m.table->Refresh();
        m.table->MoveTo(2);
        QCOMPARE(m.table->FieldText(1), QStringLiteral("cici"));
        QCOMPARE(edit([] {}), QString());
        QVERIFY(passwordOf("cici").startsWith(QLatin1String("$argon2id$")));
        QVERIFY(pajak::TPasswordField::matches(passwordOf("cici"), "lama", 0));

        // A new password typed into a store that is refused (a user name taken), then the
        // box emptied again: the password stays the one stored.
        const QString cici = passwordOf("cici");
        WindowScript script({{"Form7",
                              [&](QWidget*) {
                                  fillAndEnd(m.editDialog, {"Cici", "budi", "salah1"}, false, "Simpan");
                              }},
                             {"error: ", pressOk},
                             {"Form7",
                              [&](QWidget*) {
                                  fillAndEnd(m.editDialog, {"Cici", "cici", ""}, false, "Simpan");
                              }},
                             {kSaved, pressOk}});
        click(m.edit);
        QVERIFY2(script.finished(), qPrintable(script.log.join(" / ")));
        QCOMPARE(passwordOf("cici"), cici);
    }

    // A text longer than its field, or one its rule refuses, stores nothing: a message box
    // names the field and its width or rule, and the dialog comes back with the texts as
    // typed and the focus on that box, its text selected; the keys typed then replace it,
    // and the corrected texts are stored.
    void overlongRefused_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("wide");
        const QStringList userFields{"Nama", "Username", "Password"};
        const QList<int> userWidths{15, 10, 10};
        const QStringList taxpayerFields{"NPWP", "Nama Wajib Pajak", "Jumlah Pajak"};
        const QList<int> taxpayerWidths{16, 15, 7};
        // A 17-digit NPWP (one more than the national format) and a tax amount ten times
        // too large are refused by their rules, before their widths.
        const QStringList taxpayerTexts{"12345678901234567", "Budi Santoso Wijaya", "12500000"};
        const QStringList taxpayerMessages{kNpwpRule, "Nama Wajib Pajak terlalu panjang: paling banyak 15 karakter", kAmountRule};
        for (const QString command : {"add", "edit"}) {
            for (int box = 0; box < 3; ++box) {
                QTest::addRow("user %s: %s", qPrintable(command), qPrintable(userFields[box]))
                    << 4 << command << box << QString(userWidths[box] + 1, QLatin1Char('x'))
                    << QStringLiteral("%1 terlalu panjang: paling banyak %2 karakter").arg(userFields[box]).arg(userWidths[box]) << false;
                QTest::addRow("taxpayer %s: %s", qPrintable(command), qPrintable(taxpayerFields[box]))
                    << 5 << command << box << taxpayerTexts[box] << taxpayerMessages[box] << false;
            }
            // Its printed form: the separators are dropped, the digits still one too many.
            QTest::addRow("taxpayer %s: a printed 17-digit NPWP", qPrintable(command))
                << 5 << command << 0 << QStringLiteral("01.234.567.8-901.00000") << kNpwpRule << false;
            // A wide location: one character or digit more than its widths (the other boxes
            // filled to theirs, and stored whole).
            QTest::addRow("wide user %s: Nama", qPrintable(command))
                << 4 << command << 0 << QString(41, QLatin1Char('n')) << "Nama terlalu panjang: paling banyak 40 karakter" << true;
            QTest::addRow("wide user %s: Password", qPrintable(command))
                << 4 << command << 2 << QString(65, QLatin1Char('p')) << "Password terlalu panjang: paling banyak 64 karakter" << true;
            QTest::addRow("wide taxpayer %s: Nama Wajib Pajak", qPrintable(command))
                << 5 << command << 1 << QString(61, QLatin1Char('n')) << "Nama Wajib Pajak terlalu panjang: paling banyak 60 karakter"
                << true;
            QTest::addRow("wide taxpayer %s: Jumlah Pajak", qPrintable(command))
                << 5 << command << 2 << QStringLiteral("1.000.000.000.000.000")
                << "Jumlah Pajak harus angka rupiah bulat, paling banyak 15 angka, tanpa tanda dan tanpa koma" << true;
        }
    }

    void overlongRefused()
    {
        QFETCH(int, form);
        QFETCH(QString, command);
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, wide);
        windows_ = std::make_unique<Windows>(Rows{{"Ani", "ani", ""}}, Rows{{"000000000000100", "Ani", "1"}},
                                             wide ? DataLocation::WideTables : DataLocation::BothTables);
        const Rows before = stored(form);
        const Manager m = open(form);
        const EntryDialog& d = command == "add" ? m.addDialog : m.editDialog;
        QStringList typed = form == 4 ? QStringList{"Budi", "budi", "kunci"} : QStringList{"000000000000300", "Budi", "5"};
        if (wide)
            typed = form == 4
                        ? QStringList{QString(40, QLatin1Char('B')), "budi", QString(64, QLatin1Char('k'))}
                        : QStringList{"000000000000300", "PT Bank Rakyat Indonesia (Persero) Tbk Kantor Cabang Jakarta", "999999999999999"};
        typed[box] = text;
        const QStringList corrections = form == 4 ? QStringList{"pendek", "pendek", "pendek"} : QStringList{"000000000000301", "Budi", "7"};
        QStringList textsAgain;
        Rows storedMeanwhile;
        QString focusProblem;
        WindowScript script({{d.form->objectName(), [&](QWidget*) { fillAndEnd(d, typed, false, "Simpan"); }},
                             {"message: ", pressOk},
                             {d.form->objectName(),
                              [&](QWidget*) {
                                  textsAgain = boxTexts(d);
                                  storedMeanwhile = stored(form);
                                  focusProblem = focusAndType(d, box, corrections[box]);
                              }},
                             {kSaved, pressOk}});
        click(command == "add" ? m.tambah : m.edit);
        QCOMPARE(script.log, (QStringList{d.form->objectName(), "message: " + message, d.form->objectName(), kSaved}));
        QCOMPARE(textsAgain, typed);
        QCOMPARE(focusProblem, QString());
        QCOMPARE(storedMeanwhile, before);
        QStringList corrected = typed;
        corrected[box] = corrections[box];
        const Rows expected = command == "add" ? before + Rows{corrected} : Rows{corrected};
        QVERIFY2(sameRows(stored(form), expected, form == 4), qPrintable(show(stored(form))));
        QCOMPARE(m.table->State(), pajak::TDataSetState::dsBrowse);
    }

    // Another program changes or removes the record being edited. Before "&Edit" is
    // pressed: the dialog shows the record as it is stored now, and storing keeps that
    // change. While the dialog is open: "Simpan" is refused with an error that says so, the
    // dialog comes back with the texts as typed, and the list behind it shows the record as
    // stored; a second "Simpan" is refused again (it would store over the other program's
    // change, or over the record shown in place of a removed one), "Keluar" leaves it.
    void editRacesAnotherProgram_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("duringDialog");
        QTest::addColumn<QString>("otherSql");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("secondTime"); // after the error: "Keluar" or "Simpan"
        QTest::addColumn<Rows>("expected");
        const QString changed = "error: Record was changed by another user since it was read";
        const QString deleted = "error: Record was deleted by another user since it was read";
        const QString renameTaxpayer = "UPDATE tWajibPajak SET \"Nama Wajib Pajak\" = 'Ani Lain' WHERE NPWP = '000000000000100'";
        QTest::newRow("taxpayer changed before Edit") << 5 << false << renameTaxpayer << QString() << QString()
                                                      << Rows{{"000000000000100", "Ani Lain", "9"}, {"000000000000200", "Budi", "2"}};
        QTest::newRow("taxpayer changed in the dialog, Keluar")
            << 5 << true << renameTaxpayer << changed << "Keluar"
            << Rows{{"000000000000100", "Ani Lain", "1"}, {"000000000000200", "Budi", "2"}};
        QTest::newRow("taxpayer changed in the dialog, Simpan again")
            << 5 << true << renameTaxpayer << changed << "Simpan"
            << Rows{{"000000000000100", "Ani Lain", "1"}, {"000000000000200", "Budi", "2"}};
        QTest::newRow("taxpayer removed in the dialog, Simpan again") << 5 << true << "DELETE FROM tWajibPajak WHERE NPWP = '000000000000100'"
                                                                      << deleted << "Simpan" << Rows{{"000000000000200", "Budi", "2"}};
        QTest::newRow("taxpayer removed in the dialog, Keluar") << 5 << true << "DELETE FROM tWajibPajak WHERE NPWP = '000000000000100'"
                                                                << deleted << "Keluar" << Rows{{"000000000000200", "Budi", "2"}};
        const QString renameUser = "UPDATE tUser SET Nama = 'Ani Lain' WHERE Username = 'ani'";
        QTest::newRow("user changed before Edit")
            << 4 << false << renameUser << QString() << QString() << Rows{{"Ani Lain", "ani", "9"}, {"Budi", "budi", ""}};
        QTest::newRow("user changed in the dialog, Keluar")
            << 4 << true << renameUser << changed << "Keluar" << Rows{{"Ani Lain", "ani", ""}, {"Budi", "budi", ""}};
    }

    void editRacesAnotherProgram()
    {
        QFETCH(int, form);
        QFETCH(bool, duringDialog);
        QFETCH(QString, otherSql);
        QFETCH(QString, error);
        QFETCH(QString, secondTime);
        QFETCH(Rows, expected);
        windows_ = std::make_unique<Windows>(Rows{{"Ani", "ani", ""}, {"Budi", "budi", ""}},
                                             Rows{{"000000000000100", "Ani", "1"}, {"000000000000200", "Budi", "2"}});
        const Manager m = open(form);
        const QString file = form == 4 ? windows_->usersFile() : windows_->taxpayersFile();
        auto other = [&] { QCOMPARE(fixture::exec(file, otherSql), QString()); };
        QCOMPARE(m.grid->model()->index(0, form == 4 ? 0 : 1).data().toString(), QStringLiteral("Ani")); // read before the change
        if (!duringDialog) other();

        const int changedBox = 2; // the password for a user, the amount for a taxpayer
        QStringList shownTexts, textsAgain, gridAgain, storedNames;
        bool focusAgain = false;
        QList<WindowScript::Step> steps{{m.editDialog.form->objectName(), [&](QWidget*) {
                                             shownTexts = boxTexts(m.editDialog);
                                             if (duringDialog) other();
                                             retype(m.editDialog.edits[changedBox], "9");
                                             click(m.editDialog.simpan);
                                         }}};
        if (!error.isEmpty()) {
            steps.append({error, pressOk});
            steps.append({m.editDialog.form->objectName(), [&](QWidget*) {
                              textsAgain = boxTexts(m.editDialog);
                              // The error names no box: the first has the focus, its text selected.
                              (void)QTest::qWaitForWindowActive(m.editDialog.form); // the focus below tells when it never did
                              focusAgain = QApplication::focusWidget() == m.editDialog.edits[0]
                                           && m.editDialog.edits[0]->selectedText() == m.editDialog.edits[0]->text();
                              for (int r = 0; r < m.grid->model()->rowCount(); ++r)
                                  gridAgain << m.grid->model()->index(r, form == 4 ? 0 : 1).data().toString();
                              for (const QStringList& row : stored(form)) storedNames << row[form == 4 ? 0 : 1];
                              click(secondTime == "Simpan" ? m.editDialog.simpan : m.editDialog.keluar);
                          }});
            if (secondTime == "Simpan") {
                steps.append({error, pressOk});
                steps.append({m.editDialog.form->objectName(), [&](QWidget*) { click(m.editDialog.keluar); }});
            }
        }
        if (error.isEmpty()) steps.append({kSaved, pressOk});
        WindowScript script(steps);
        click(m.edit);

        QVERIFY2(script.finished(), qPrintable(script.log.join(" / ")));
        // The dialog was filled from the record as stored when "&Edit" was pressed.
        QCOMPARE(shownTexts.value(form == 4 ? 0 : 1), duringDialog ? QString("Ani") : QString("Ani Lain"));
        if (!error.isEmpty()) {
            QStringList typed = shownTexts;
            typed[changedBox] = "9";
            QCOMPARE(textsAgain, typed);
            QVERIFY(focusAgain);
            // The list behind the dialog showed what was stored then.
            QCOMPARE(gridAgain, storedNames);
        }
        const Rows rows = stored(form);
        QVERIFY2(sameRows(rows, expected, form == 4), qPrintable(show(rows)));
        QCOMPARE(m.table->State(), pajak::TDataSetState::dsBrowse);
    }

    // With the program's translation installed, as Pajak installs it, the error box shows the
    // data layer's refusal in Indonesian, whole: every part of a composed text is translated.
    void errorBoxSpeaksIndonesian_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("otherSql");
        QTest::addColumn<QString>("error");
        QTest::newRow("key violation") << "add" << QString()
                                       << "error: Pelanggaran kunci: data dengan NPWP '000000000000100' sudah ada di tabel tWajibPajak.db";
        QTest::newRow("changed by another program")
            << "edit"
            << "UPDATE tWajibPajak SET \"Nama Wajib Pajak\" = 'Ani Lain' WHERE NPWP = '000000000000100'"
            << "error: Data telah diubah oleh pengguna lain sejak dibaca (tabel tWajibPajak.db)";
        QTest::newRow("removed by another program") << "edit"
                                                    << "DELETE FROM tWajibPajak WHERE NPWP = '000000000000100'"
                                                    << "error: Data telah dihapus oleh pengguna lain sejak dibaca (tabel tWajibPajak.db)";
    }

    void errorBoxSpeaksIndonesian()
    {
        QFETCH(QString, command);
        QFETCH(QString, otherSql);
        QFETCH(QString, error);
        QTranslator indonesian;
        QVERIFY2(indonesian.load(pajak::translationFile()), qPrintable(pajak::translationFile()));
        QCoreApplication::installTranslator(&indonesian);
        auto removed = qScopeGuard([&] { QCoreApplication::removeTranslator(&indonesian); });
        windows_ = std::make_unique<Windows>(Rows{}, Rows{{"000000000000100", "Ani", "1"}});
        const Manager m = open(5);
        const EntryDialog& d = command == "add" ? m.addDialog : m.editDialog;
        WindowScript script({{d.form->objectName(),
                              [&](QWidget*) {
                                  if (!otherSql.isEmpty()) QCOMPARE(fixture::exec(windows_->taxpayersFile(), otherSql), QString());
                                  fillAndEnd(d, {"000000000000100", "Budi", "5"}, false, "Simpan");
                              }},
                             {"error: ", pressOk},
                             {d.form->objectName(), [&](QWidget*) { click(d.keluar); }}});
        click(command == "add" ? m.tambah : m.edit);
        QVERIFY2(script.finished(), qPrintable(script.log.join(" / ")));
        QCOMPARE(script.log.value(1), error);
    }

    // A store that meets another program's lock waits for it under a wait cursor, and the
    // windows keep painting meanwhile; once the lock is free the record is stored.
    void storeWaitingForALockPaints()
    {
        windows_ = std::make_unique<Windows>();
        const Manager m = open(5);
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(windows_->taxpayersFile()).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

        // Counts the grid's paints; while the store waits, asks for one and, once it came,
        // lets the other program go.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint) ++paints;
                return false;
            }
        } counter;
        m.grid->viewport()->installEventFilter(&counter);
        bool sawWaitCursor = false, paintedWhileWaiting = false;
        int paintsAsked = -1;
        QTimer watch;
        watch.setInterval(1);
        connect(&watch, &QTimer::timeout, this, [&] {
            const QCursor* cursor = QApplication::overrideCursor();
            if (!cursor || cursor->shape() != Qt::WaitCursor) return;
            sawWaitCursor = true;
            if (paintsAsked < 0) {
                paintsAsked = counter.paints;
                m.grid->viewport()->update();
            } else if (counter.paints > paintsAsked && !paintedWhileWaiting) {
                paintedWhileWaiting = true;
                sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        });
        WindowScript script({{"Form9",
                              [&](QWidget*) {
                                  watch.start();
                                  fillAndEnd(m.addDialog, {"000000000000100", "Ani", "5"}, false, "Simpan");
                              }},
                             {kSaved, pressOk}});
        click(m.tambah);
        watch.stop();
        sqlite3_close(other);
        QCOMPARE(script.log, (QStringList{"Form9", kSaved}));
        QVERIFY(sawWaitCursor);
        QVERIFY(paintedWhileWaiting);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(sameRows(stored(5), Rows{{"000000000000100", "Ani", "5"}}, false));
    }

    // Shown again, a management window shows what is stored now, with its current record kept.
    void showingReadsStoredRecords_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("Form4") << 4;
        QTest::newRow("Form5") << 5;
    }

    void showingReadsStoredRecords()
    {
        QFETCH(int, form);
        windows_ = std::make_unique<Windows>(Rows{{"Budi", "budi", ""}, {"Cici", "cici", ""}},
                                             Rows{{"000000000000200", "Budi", "2"}, {"000000000000300", "Cici", "3"}});
        const Manager m = manager(form);
        WindowScript first({{m.form->objectName(), [&](QWidget*) {
                                 m.table->MoveTo(1); // "Cici"
                                 click(m.keluar);
                             }}});
        m.form->ShowModal();
        if (form == 4)
            insertRows(windows_->usersFile(), QStringLiteral("tUser"), {{"Ani", "ani", ""}});
        else
            insertRows(windows_->taxpayersFile(), QStringLiteral("tWajibPajak"), {{"000000000000100", "Ani", "1"}});
        QStringList names;
        QString current;
        WindowScript second({{m.form->objectName(), [&](QWidget*) {
                                  for (int r = 0; r < m.grid->model()->rowCount(); ++r)
                                      names << m.grid->model()->index(r, form == 4 ? 0 : 1).data().toString();
                                  current = m.grid->model()->index(m.grid->currentIndex().row(), form == 4 ? 0 : 1).data().toString();
                                  click(m.keluar);
                              }}});
        m.form->ShowModal();
        QCOMPARE(names, (QStringList{"Ani", "Budi", "Cici"}));
        QCOMPARE(current, QStringLiteral("Cici"));
    }
};

int main(int argc, char** argv)
{
    pajak::TApplication app(argc, argv);
    TestManagement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_management.moc"
