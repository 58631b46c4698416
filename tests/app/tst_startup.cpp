// Start-up: the registry, the order in which views open, the designed windows, the lists'
// grids, and the ways start-up fails.

#include "DataLocation.h"
#include "ModalDriver.h"

#include "app/Registry.h"
#include "app/Setup.h"
#include "app/Unit1.h"
#include "app/Unit10.h"
#include "data/Alias.h"
#include "data/Init.h"
#include "data/Table.h"
#include "data/files/NetworkShare.h"
#include "forms/Application.h"
#include "location/Settings.h"
#include "records/Unit2.h"
#include "records/Unit3.h"
#include "records/Unit4.h"
#include "records/Unit5.h"
#include "records/Unit6.h"
#include "records/Unit7.h"
#include "records/Unit8.h"
#include "records/Unit9.h"
#include "report/Unit11.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

using pajak::TTable;

namespace {

struct Opened {
    QString window;
    QString table;
    bool earlierWindowsSet; // every window before this one already had its reference
};

QList<QWidget*> registry() { return {Form1, Form2, Form3, Form4, Form5, Form6, Form7, Form8, Form9, Form10, Form11}; }

void execSql(const QString& file, const char* sql) { QCOMPARE(fixture::exec(file, QString::fromUtf8(sql)), QString()); }

void addTaxpayers(int count)
{
    TTable table;
    table.setDatabaseName(QStringLiteral("ZR"));
    table.setTableName(QStringLiteral("tWajibPajak.db"));
    table.Open();
    for (int i = 0; i < count; ++i) {
        table.Append();
        table.Fields(0)->setAsString(QStringLiteral("%1").arg(i + 1, 15, 10, QLatin1Char('0')));
        table.Fields(1)->setAsString(QStringLiteral("Wajib %1").arg(i + 1));
        table.Fields(2)->setAsString(QString::number((i + 1) * 1000));
        table.Post();
    }
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QList<Opened> opened_;

private slots:
    void init()
    {
        opened_.clear();
        TTable::setOpenObserver([this](const TTable& table) {
            const QString window = table.parent() ? table.parent()->objectName() : QString();
            const int index = window.mid(4).toInt();
            const auto forms = registry();
            bool earlierSet = index > 0;
            for (int i = 0; i < index - 1 && i < forms.size(); ++i) earlierSet = earlierSet && forms[i] != nullptr;
            opened_.append({window, table.TableName(), earlierSet});
        });
    }

    void cleanup()
    {
        destroyForms();
        TTable::setOpenObserver({});
    }

    void viewsOpenInRegistryOrder()
    {
        DataLocation location;
        QWidget* main = createForms();
        QCOMPARE(main, static_cast<QWidget*>(Form1));
        for (QWidget* form : registry()) {
            QVERIFY(form);
            QVERIFY(!form->isVisible());
        }
        const QList<QPair<QString, QString>> expected = {{"Form2", "tUser.db"},
                                                         {"Form3", "tWajibPajak.db"},
                                                         {"Form4", "tUser.db"},
                                                         {"Form5", "tWajibPajak.db"},
                                                         {"Form11", "tWajibPajak.db"}};
        QCOMPARE(opened_.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(opened_[i].window, expected[i].first);
            QCOMPARE(opened_[i].table, expected[i].second);
            QVERIFY2(opened_[i].earlierWindowsSet, qPrintable(opened_[i].window));
        }
    }

    void designedWindows_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Form1") << 1 << "Aplikasi Laporan Wajib Pajak" << QRect(445, 452, 427, 350);
        QTest::newRow("Form2") << 2 << "Data User" << QRect(475, 564, 299, 305);
        QTest::newRow("Form3") << 3 << "Data Wajib Pajak" << QRect(346, 598, 322, 307);
        QTest::newRow("Form4") << 4 << "Pengelolaan Data User" << QRect(493, 185, 427, 268);
        QTest::newRow("Form5") << 5 << "Pengelolaan Data Wajib Pajak" << QRect(566, 543, 468, 273);
        QTest::newRow("Form6") << 6 << "Tambah Data User" << QRect(697, 527, 322, 255);
        QTest::newRow("Form7") << 7 << "Edit Data User" << QRect(255, 421, 322, 255);
        QTest::newRow("Form8") << 8 << "Edit Data Wajib Pajak" << QRect(436, 510, 397, 285);
        QTest::newRow("Form9") << 9 << "Tambah Data Wajib Pajak" << QRect(292, 619, 404, 270);
        QTest::newRow("Form10") << 10 << "" << QRect(594, 317, 344, 169);
        QTest::newRow("Form11") << 11 << "Laporan Tambah Data Wajib Pajak" << QRect(122, 124, 901, 480);
    }

    void designedWindows()
    {
        QFETCH(int, form);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        DataLocation location;
        createForms();
        QWidget* window = registry().at(form - 1);
        QCOMPARE(window->objectName(), QStringLiteral("Form%1").arg(form));
        QCOMPARE(window->windowTitle(), caption);
        QCOMPARE(window->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(window->font().pointSize(), 8);
        // The offscreen platform draws no frames, so the outer size is the client size.
        QCOMPARE(window->pos(), geometry.topLeft());
        QCOMPARE(window->size(), geometry.size());
    }

    void exitConfirmationLayout()
    {
        DataLocation location;
        createForms();
        QCOMPARE(Form10->Panel1->geometry(), QRect(8, 8, 321, 81));
        QCOMPARE(Form10->Panel1->frameShadow(), QFrame::Raised);
        QCOMPARE(Form10->Label1->text(), QStringLiteral("Anda Yakin Akan Keluar Dari Aplikasi"));
        QCOMPARE(Form10->Label1->font().family(), QStringLiteral("Times New Roman"));
        QVERIFY(Form10->Label1->font().bold());
        QCOMPARE(Form10->SpeedButton1->geometry(), QRect(144, 32, 33, 33));
        QCOMPARE(Form10->SpeedButton1->focusPolicy(), Qt::NoFocus);
        const QImage picture = pajak::TSpeedButton::glyph(QStringLiteral("cross")).toImage();
        QCOMPARE(picture.size(), QSize(24, 24));
        QCOMPARE(picture.depth(), 32); // stored as 24-bit colour, padded by the pixmap
        const QColor centre = picture.pixelColor(12, 12), disc = picture.pixelColor(12, 4);
        QVERIFY2(centre.red() > 230 && centre.green() > 230 && centre.blue() > 230, "white cross at the centre");
        QVERIFY2(disc.red() > 180 && disc.green() < 60 && disc.blue() < 60, "red disc around it");
        QCOMPARE(Form10->Button1->text(), QStringLiteral("Ya"));
        QCOMPARE(Form10->Button1->geometry(), QRect(56, 96, 75, 25));
        QCOMPARE(Form10->Button2->text(), QStringLiteral("Tidak"));
        QCOMPARE(Form10->Button2->geometry(), QRect(208, 96, 75, 25));
        QCOMPARE(Form10->Button1->ModalResult(), 0);
        QCOMPARE(Form10->Button2->ModalResult(), 0);
    }

    void listLayouts()
    {
        DataLocation location;
        createForms();
        QCOMPARE(Form2->Label1->text(), QStringLiteral("DATA USER"));
        QCOMPARE(Form2->Label1->geometry(), QRect(72, 16, 135, 26));
        QCOMPARE(Form2->DBGrid1->geometry(), QRect(16, 56, 257, 161));
        QCOMPARE(Form2->Button1->geometry(), QRect(104, 232, 75, 25));
        QCOMPARE(Form3->Label1->text(), QStringLiteral("DATA WAJIB PAJAK"));
        QCOMPARE(Form3->Label1->geometry(), QRect(40, 16, 235, 26));
        QCOMPARE(Form3->DBGrid1->geometry(), QRect(16, 56, 281, 161));
        QCOMPARE(Form3->Button1->geometry(), QRect(112, 232, 75, 25));
        for (QLabel* title : {Form2->Label1, Form3->Label1}) {
            QCOMPARE(title->font().family(), QStringLiteral("Times New Roman"));
            QCOMPARE(title->font().pointSize(), 18);
            QVERIFY(title->font().bold());
        }
        QCOMPARE(Form2->Button1->text(), QStringLiteral("&Keluar"));
    }

    void gridColumns_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("users, never the password") << 2 << QStringList{"Nama", "Username"} << QList<int>{15, 10};
        QTest::newRow("taxpayers") << 3 << QStringList{"NPWP", "Nama Wajib Pajak", "Jumlah Pajak"} << QList<int>{16, 15, 7};
    }

    void gridColumns()
    {
        QFETCH(int, form);
        QFETCH(QStringList, columns);
        QFETCH(QList<int>, widths);
        DataLocation location;
        execSql(location.tableFile("tUser.db"), "INSERT INTO tUser VALUES ('Ani', 'ani', 'rahasia')");
        createForms();
        pajak::TDBGrid* grid = form == 2 ? Form2->DBGrid1 : Form3->DBGrid1;
        grid->window()->show(); // columns are measured when the grid is first shown
        QCOMPARE(grid->model()->columnCount(), columns.size());
        const QFontMetrics cells(grid->font());
        const QFontMetrics titles(grid->horizontalHeader()->font());
        for (int c = 0; c < columns.size(); ++c) {
            QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), columns[c]);
            const int expected
                = std::max(cells.horizontalAdvance(QString(widths[c], QLatin1Char('0'))) + 4, titles.horizontalAdvance(columns[c]) + 4);
            QCOMPARE(grid->columnWidth(c), expected);
        }
        QVERIFY(grid->showGrid());
        QVERIFY(!grid->verticalHeader()->isHidden()); // the indicator column
        if (form == 2) {
            QCOMPARE(grid->model()->rowCount(), 1);
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                QVERIFY(grid->model()->index(0, c).data().toString() != QLatin1String("rahasia"));
        }
        grid->window()->hide();
    }

    void emptyTableShowsTitlesOnly()
    {
        DataLocation location;
        createForms();
        QCOMPARE(Form3->DBGrid1->model()->rowCount(), 0);
        QCOMPARE(Form3->DBGrid1->model()->columnCount(), 3);
    }

    void gridIsReadOnlyAndFollowsCurrentRecord()
    {
        DataLocation location;
        addTaxpayers(5);
        createForms();
        onModalNamed("Form3", [](QWidget* w) {
            auto* form = static_cast<TForm3*>(w);
            pajak::TDBGrid* grid = form->DBGrid1;
            // The focus arrives with the activation, which may follow the showing.
            QVERIFY(QTest::qWaitForWindowActive(w));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
            QTest::keyClick(grid, Qt::Key_Down);
            QCOMPARE(form->Table1->CurrentRow(), 1);
            const QString before = grid->model()->index(1, 1).data().toString();
            QTest::keyClick(grid, Qt::Key_Insert);
            QTest::keyClick(grid, Qt::Key_Delete);
            QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
            QTest::keyClicks(grid, "xyz");
            QTest::keyClick(grid, Qt::Key_F2);
            QTest::keyClick(grid, Qt::Key_Return);
            QCOMPARE(form->Table1->State(), pajak::TDataSetState::dsBrowse);
            QCOMPARE(form->Table1->RecordCount(), 5);
            QCOMPARE(grid->model()->index(1, 1).data().toString(), before);
            QVERIFY(!grid->isPersistentEditorOpen(grid->currentIndex()));
            form->Table1->MoveTo(3);
            QCOMPARE(grid->currentIndex().row(), 3);
            QTest::keyClick(grid, Qt::Key_Tab); // tab order: the grid, then "&Keluar"
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->Button1));
            QTest::mouseClick(form->Button1, Qt::LeftButton);
        });
        QCOMPARE(Form3->ShowModal(), int(pajak::mrCancel));
        // The current record is kept from one showing to the next.
        onModalNamed("Form3", [](QWidget* w) {
            auto* form = static_cast<TForm3*>(w);
            QCOMPARE(form->Table1->CurrentRow(), 3);
            QCOMPARE(form->DBGrid1->currentIndex().row(), 3);
            form->close(); // the close box: the same as "&Keluar"
        });
        QCOMPARE(Form3->ShowModal(), int(pajak::mrCancel));
    }

    void gridHoldsOnlyTheRowsThatFit()
    {
        DataLocation location;
        execSql(location.tableFile("tWajibPajak.db"), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                                                      "INSERT INTO tWajibPajak SELECT printf('%015d', i), 'Wajib ' || i, i FROM n");
        createForms();
        onModalNamed("Form3", [](QWidget* w) {
            auto* form = static_cast<TForm3*>(w);
            pajak::TDBGrid* grid = form->DBGrid1;
            auto shownRow = [grid] { return grid->topRow() + grid->currentIndex().row(); };
            auto cell = [grid](int viewRow) { return grid->model()->index(viewRow - grid->topRow(), 0).data().toString(); };
            const int held = grid->model()->rowCount();
            QVERIFY2(held > 3 && held < 20, qPrintable(QString::number(held)));
            // The row numbers are read in the background; the scroll bar takes its size then.
            QTRY_VERIFY(grid->verticalScrollBar()->isEnabled());
            QCOMPARE(grid->verticalScrollBar()->maximum(), 500 - (held - 1));

            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(form->Table1->CurrentRow(), 499);
            QCOMPARE(shownRow(), 499);
            QCOMPARE(cell(499), QStringLiteral("000000000000500"));
            QCOMPARE(grid->model()->rowCount(), held - 1); // no partly shown row below the last

            QTest::keyClick(grid, Qt::Key_PageUp);
            QCOMPARE(form->Table1->CurrentRow(), 499 - (held - 1));
            QCOMPARE(shownRow(), form->Table1->CurrentRow());
            for (int i = 0; i < held; ++i) QTest::keyClick(grid, Qt::Key_Up); // past the top of the window: it follows
            QCOMPARE(shownRow(), form->Table1->CurrentRow());
            QCOMPARE(cell(form->Table1->CurrentRow()), form->Table1->FieldText(0));

            // The scroll bar moves the window; the current record stays among the rows shown.
            grid->verticalScrollBar()->setValue(100);
            QCOMPARE(grid->topRow(), 100);
            const int current = form->Table1->CurrentRow();
            QVERIFY(current >= 100 && current < 100 + held);
            QCOMPARE(shownRow(), current);
            QCOMPARE(grid->model()->headerData(current - 100, Qt::Vertical).toString(), QStringLiteral("\u25B6"));

            QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
            QCOMPARE(form->Table1->CurrentRow(), 0);
            QCOMPARE(grid->topRow(), 0);
            form->close();
        });
        Form3->ShowModal();
    }

    void listShowsWhatIsStoredNow()
    {
        DataLocation location;
        addTaxpayers(3);
        createForms();
        Form3->Table1->MoveTo(1);
        const QString current = Form3->Table1->FieldText(0);
        execSql(location.tableFile("tWajibPajak.db"), "INSERT INTO tWajibPajak VALUES ('000000000000000', 'Pertama', '1')");
        onModalNamed("Form3", [&](QWidget* w) {
            auto* form = static_cast<TForm3*>(w);
            QCOMPARE(form->DBGrid1->model()->rowCount(), 4);
            QCOMPARE(form->DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("Pertama"));
            QCOMPARE(form->Table1->FieldText(0), current);
            QCOMPARE(form->DBGrid1->currentIndex().row(), 2);
            form->close();
        });
        Form3->ShowModal();
    }

    void startupFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("openedBefore");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("taxpayer table missing: fails at Form3") << "missing tWajibPajak.db" << QStringList{"Form2"} << "EDBEngineError"
                                                                << "tWajibPajak.db";
        QTest::newRow("users without Username: fails at Form4") << "no Username" << QStringList{"Form2", "Form3"} << "EDatabaseError"
                                                                << "Table1: Field 'Username' not found";
        QTest::newRow("alias not defined: fails at Form2") << "no alias" << QStringList{} << "EDBEngineError"
                                                           << "ZR";
        // Written into the alias file by hand: refused before any connection, the secret in
        // no line of the box.
        QTest::newRow("server alias holding a password: fails at Form2") << "password in alias" << QStringList{} << "EDBEngineError"
                                                                         << "holds a password";
    }

    void startupFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, openedBefore);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        DataLocation location;
        if (fault == "missing tWajibPajak.db") QVERIFY(QFile::remove(location.tableFile("tWajibPajak.db")));
        if (fault == "no Username") {
            QVERIFY(QFile::remove(location.tableFile("tUser.db")));
            execSql(location.tableFile("tUser.db"), "CREATE TABLE tUser (\"Nama\" VARCHAR(15), \"Password\" VARCHAR(10))");
        }
        if (fault == "no alias") QVERIFY(pajak::aliases::remove(QStringLiteral("ZR")));
        if (fault == "password in alias") {
            QSettings ini(pajak::aliases::configFile(), QSettings::IniFormat);
            ini.remove(QStringLiteral("ZR"));
            ini.setValue(QStringLiteral("ZR/Driver"), QStringLiteral("postgresql"));
            ini.setValue(QStringLiteral("ZR/Uri"),
                         QStringLiteral("host=db.kantor user=pajak dbname='postgresql://pajak:Sekret123@db.kantor/pajak'"));
        }

        QString text;
        try {
            createForms();
            QFAIL("start-up did not fail");
        } catch (const pajak::Exception& error) {
            QCOMPARE(QString::fromLatin1(error.kind()), kind);
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
            text = pajak::TApplication::instance()->startupErrorText(error);
            if (fault == "no Username") QCOMPARE(error.message(), message);
        }
        QStringList opened;
        for (const auto& o : opened_) opened << o.window;
        QCOMPARE(opened, openedBefore);
        for (QWidget* form : registry()) QVERIFY(!form); // the windows made before the failure are gone again
        const QRegularExpression format(QStringLiteral("^Exception %1 in module tst_startup at [0-9A-F]{8,16}\\.\n.+$").arg(kind));
        QVERIFY2(format.match(text).hasMatch(), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Sekret123")), qPrintable(text));
    }

    // Start-up itself opens the views of Form4 and Form5 before the main window shows, the
    // lists' views after it: every location that cannot be opened fails there with the error,
    // the first of two included, with which making every window fails.
    void startFormsFailAsBefore_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("taxpayer table missing") << QStringList{"missing tWajibPajak.db"};
        QTest::newRow("user table missing") << QStringList{"missing tUser.db"};
        QTest::newRow("taxpayer table damaged") << QStringList{"damaged tWajibPajak.db"};
        QTest::newRow("user table damaged") << QStringList{"damaged tUser.db"};
        QTest::newRow("users without Username") << QStringList{"no Username"};
        QTest::newRow("taxpayers without Jumlah Pajak") << QStringList{"no Jumlah Pajak"};
        QTest::newRow("alias not defined") << QStringList{"no alias"};
        QTest::newRow("server alias holding a password") << QStringList{"password in alias"};
        QTest::newRow("both tables damaged: the users' first") << QStringList{"damaged tWajibPajak.db", "damaged tUser.db"};
    }

    void startFormsFailAsBefore()
    {
        QFETCH(QStringList, faults);
        const auto failure = [&faults](QWidget* (*create)()) {
            DataLocation location;
            for (const QString& fault : faults) {
                if (fault.startsWith("missing ")) QFile::remove(location.tableFile(fault.mid(8)));
                if (fault.startsWith("damaged ")) {
                    QFile file(location.tableFile(fault.mid(8)));
                    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray(8192, 'x'));
                }
                if (fault == "no Username") {
                    QFile::remove(location.tableFile("tUser.db"));
                    execSql(location.tableFile("tUser.db"), "CREATE TABLE tUser (\"Nama\" VARCHAR(15), \"Password\" VARCHAR(10))");
                }
                if (fault == "no Jumlah Pajak") {
                    QFile::remove(location.tableFile("tWajibPajak.db"));
                    execSql(location.tableFile("tWajibPajak.db"),
                            "CREATE TABLE tWajibPajak (\"NPWP\" VARCHAR(16) PRIMARY KEY, \"Nama Wajib Pajak\" VARCHAR(15))");
                }
                if (fault == "no alias") pajak::aliases::remove(QStringLiteral("ZR"));
                if (fault == "password in alias") {
                    QSettings ini(pajak::aliases::configFile(), QSettings::IniFormat);
                    ini.remove(QStringLiteral("ZR"));
                    ini.setValue(QStringLiteral("ZR/Driver"), QStringLiteral("postgresql"));
                    ini.setValue(QStringLiteral("ZR/Uri"),
                                 QStringLiteral("host=db.kantor user=pajak dbname='postgresql://pajak:Sekret123@db.kantor/pajak'"));
                }
            }
            QString error;
            try {
                create();
            } catch (const pajak::Exception& e) {
                // Each run has a location of its own: its place is left out of the comparison.
                error = QString::fromLatin1(e.kind()) + QLatin1Char(' ') + e.message();
                error.replace(QFileInfo(location.dataDir()).path(), QStringLiteral("TMP"));
            }
            // The windows made before the failure are gone again.
            for (QWidget* form : registry())
                if (form) error += QStringLiteral(" (a window was left)");
            destroyForms();
            return error;
        };
        const QString before = failure(createForms);
        QVERIFY(!before.isEmpty());
        QCOMPARE(failure(createStartForms), before);
        if (faults.size() > 1) QVERIFY2(before.contains("tUser"), qPrintable(before));
    }

    // The windows start-up leaves (the lists, whose views read the files Form4 and Form5 have
    // opened, the dialogs that own no view, the report window) are made once the main window
    // has painted, or by the first command of its menu that needs one if that comes sooner.
    void windowsAfterTheFirstPaint()
    {
        DataLocation location;
        pajak::settings::write(QStringLiteral("ZR"), {{QStringLiteral("line2"), QStringLiteral("KPP MADYA DUA")}});
        QWidget* main = createStartForms();
        QCOMPARE(main, static_cast<QWidget*>(Form1));
        const auto openedViews = [this] {
            QStringList opened;
            for (const auto& o : opened_) opened << o.window + QLatin1Char(' ') + o.table;
            return opened;
        };
        const QStringList atStart{"Form4 tUser.db", "Form5 tWajibPajak.db"};
        QCOMPARE(openedViews(), atStart);
        const auto later = [] { return QList<QWidget*>{Form2, Form3, Form6, Form7, Form8, Form9, Form10, Form11}; };
        for (QWidget* form : later()) QVERIFY(!form);
        createFormsAfterFirstPaint(main);
        main->show();
        QTRY_VERIFY(Form11);
        for (QWidget* form : later()) {
            QVERIFY(form);
            QVERIFY(!form->isVisible());
        }
        QCOMPARE(openedViews(), (atStart + QStringList{"Form2 tUser.db", "Form3 tWajibPajak.db", "Form11 tWajibPajak.db"}));
        // The report window shows the location's letterhead, read as it is made.
        QCOMPARE(Form11->QuickRep1->findChild<pajak::TQRLabel*>(QStringLiteral("QRLabel3"))->Caption(), QStringLiteral("KPP MADYA DUA"));
        destroyForms();

        // "Keluar", "Ya" before any paint: the confirmation is made for it, and "Tidak" closes it.
        createStartForms();
        bool shown = false;
        onModalNamed("Form10", [&](QWidget*) {
            shown = true;
            QTest::mouseClick(Form10->Button2, Qt::LeftButton);
        });
        Form1->Ya1Click();
        QVERIFY(shown);
        for (QWidget* form : later()) QVERIFY(form);
    }

    // Table files on a network share are refused at start-up, before any window or view
    // opens them; a local file system, or a FUSE one on this machine, is not. The file
    // system's type comes from a stand-in for statfs.
    void networkShareRefused_data()
    {
        QTest::addColumn<quint64>("type");
        QTest::addColumn<QString>("fuseKind");
        QTest::addColumn<QString>("refusedAs");
        QTest::newRow("NFS") << quint64(0x6969) << ""
                             << "NFS";
        QTest::newRow("SMB/CIFS") << quint64(0xFF534D42) << ""
                                  << "SMB/CIFS";
        QTest::newRow("SMB2") << quint64(0xFE534D42) << ""
                              << "SMB/CIFS";
        QTest::newRow("sshfs") << quint64(0x65735546) << "sshfs"
                               << "sshfs";
        QTest::newRow("a desktop's share mount (gvfs)") << quint64(0x65735546) << "gvfsd-fuse"
                                                        << "gvfsd-fuse";
        QTest::newRow("ext4") << quint64(0xEF53) << ""
                              << "";
        QTest::newRow("a USB disk through FUSE") << quint64(0x65735546) << ""
                                                 << "";
    }

    void networkShareRefused()
    {
        QFETCH(quint64, type);
        QFETCH(QString, fuseKind);
        QFETCH(QString, refusedAs);
        DataLocation location;
        QStringList probed;
        pajak::files::setFileSystemProbe([&](const QString& path) {
            probed << path;
            return pajak::files::FileSystem{type, fuseKind};
        });
        QString error;
        try {
            refuseNetworkShareAtStart();
        } catch (const pajak::Exception& e) {
            error = e.message();
        }
        // Setting a second location up there (pajak-data init, and the first start's set-up)
        // is refused the same way, before anything is made; its file system is that of the
        // nearest directory that exists.
        const QString second = QDir(location.dataDir()).filePath(QStringLiteral("kedua/ZR"));
        QString initError;
        try {
            pajak::init::embedded(QStringLiteral("KEDUA"), second, [](const QString&) {});
        } catch (const pajak::Exception& e) {
            initError = e.message();
        }
        pajak::files::setFileSystemProbe({});
        QCOMPARE(initError.isEmpty(), refusedAs.isEmpty());
        QCOMPARE(QFileInfo::exists(second), refusedAs.isEmpty());
        QCOMPARE(bool(pajak::aliases::find(QStringLiteral("KEDUA"))), refusedAs.isEmpty());
        QCOMPARE(probed.value(0), QDir::cleanPath(location.dataDir()));
        QCOMPARE(probed.value(1), QDir::cleanPath(location.dataDir()));
        if (refusedAs.isEmpty()) {
            QCOMPARE(error, QString());
            QVERIFY(createForms());
            return;
        }
        QVERIFY2(error.contains(QStringLiteral("lies on a network file system (%1)").arg(refusedAs)), qPrintable(error));
        QVERIFY2(error.contains("set up a database server for several desks"), qPrintable(error));
        QVERIFY2(error.contains(location.dataDir()), qPrintable(error));
    }

    // A new user has no alias file at all: start-up sets the default location up as the data
    // tool's init does, and the program starts. Any other missing piece is somebody's setting
    // and fails as before, without anything created.
    void firstStart_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no alias file: set up, then started") << "no alias file";
        QTest::newRow("alias file without ZR: fails") << "no ZR";
        QTest::newRow("ZR at a directory that is gone: fails") << "ZR gone";
        QTest::newRow("ZR at a directory without tables: fails") << "ZR empty";
    }

    void firstStart()
    {
        QFETCH(QString, fault);
        DataLocation location;
        const QString config = pajak::aliases::configFile();
        const QString defaultDir = pajak::aliases::defaultDataDirectory();
        if (fault == "no alias file") QVERIFY(QFile::remove(config));
        if (fault == "no ZR") QVERIFY(pajak::aliases::remove(QStringLiteral("ZR")));
        if (fault == "ZR gone") QVERIFY(QDir(location.dataDir()).removeRecursively());
        if (fault == "ZR empty")
            for (const QString& table : {QStringLiteral("tUser.db"), QStringLiteral("tWajibPajak.db")})
                QVERIFY(QFile::remove(location.tableFile(table)));
        QFile file(config);
        const QByteArray aliasesBefore = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();

        if (fault != "no alias file") {
            QVERIFY_THROWS_EXCEPTION(pajak::Exception, {
                setUpOnFirstStart();
                createForms();
            });
            QVERIFY(!QFileInfo::exists(defaultDir));
            QVERIFY(!QFileInfo::exists(location.tableFile("tUser.db")) || fault == "no ZR");
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), aliasesBefore);
            return;
        }
        setUpOnFirstStart();
        QVERIFY(createForms());
        const auto alias = pajak::aliases::find(QStringLiteral("ZR"));
        QVERIFY(alias);
        QCOMPARE(alias->driver, QStringLiteral("sqlite"));
        QCOMPARE(alias->location, defaultDir);
        // Owner only: read, write and search for the owner (0x7000), nothing for group or others.
        QCOMPARE(int(QFileInfo(defaultDir).permissions() & 0x7077), 0x7000);
        // The tables are those the data tool makes (the fixture's own were made the same way).
        const QString schema = QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name");
        for (const QString& table : {QStringLiteral("tUser.db"), QStringLiteral("tWajibPajak.db")})
            QCOMPARE(fixture::query(QDir(defaultDir).filePath(table), schema), fixture::query(location.tableFile(table), schema));
        // A second start finds it set up and changes nothing.
        destroyForms();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray aliasesAfter = file.readAll();
        setUpOnFirstStart();
        QVERIFY(createForms());
        file.seek(0);
        QCOMPARE(file.readAll(), aliasesAfter);
    }

    void applicationTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("the program") << "/opt/pajak/bin/Pajak"
                                     << "Pajak";
        QTest::newRow("upper case with extension") << "C:/PAJAK.EXE"
                                                   << "Pajak";
        QTest::newRow("cut at the first full stop") << "laporan.pajak.bin"
                                                    << "laporan";
        QTest::newRow("one letter") << "p"
                                    << "p";
    }

    void applicationTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(pajak::TApplication::titleFromExecutable(path), title);
    }
};

int main(int argc, char** argv)
{
    pajak::TApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
