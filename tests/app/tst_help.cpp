// F1 opens "Panduan", the user guide, at the part about the window in front: in every window
// and dialog of the program, over a modal one too, and never through a browser.

#include "DataLocation.h"
#include "ModalDriver.h"

#include "app/Registry.h"
#include "app/SignInDialog.h"
#include "app/Unit1.h"
#include "app/Unit10.h"
#include "forms/Help.h"
#include "records/Riwayat.h"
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
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

// The anchors the guide's page holds, as the browser loaded it.
QStringList anchorsOf(const QTextDocument* doc)
{
    QStringList names;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) names << it.fragment().charFormat().anchorNames();
    return names;
}

QWidget* formNamed(const QString& name)
{
    const QHash<QString, QWidget*> forms = {
        {"Form1", Form1}, {"Form2", Form2}, {"Form3", Form3},   {"Form4", Form4},   {"Form5", Form5},  {"Form6", Form6},
        {"Form7", Form7}, {"Form8", Form8}, {"Form9", Form9}, {"Form10", Form10}, {"Form11", Form11},
    };
    return forms.value(name);
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT

    std::unique_ptr<DataLocation> location_;

    // Presses F1 where the clerk's keys go in `window`, and checks that the guide opened at
    // `anchor`, a part it has, scrolled there.
    static void pressF1AndExpect(QWidget* window, const QString& anchor)
    {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, Qt::Key_F1);
        QWidget* help = pajak::help::window();
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible());
        QCOMPARE(help->windowTitle(), QStringLiteral("Panduan"));
        QTextBrowser* browser = pajak::help::browser();
        QCOMPARE(browser->source().fragment(), anchor);
        QCOMPARE(QFileInfo(browser->source().toLocalFile()).canonicalFilePath(),
                 QFileInfo(pajak::help::guideFile()).canonicalFilePath());
        QVERIFY2(anchorsOf(browser->document()).contains(anchor), qPrintable(anchor + " is no heading of the guide"));
        // Every part but the first lies below the page's top.
        QTRY_VERIFY(browser->verticalScrollBar()->value() > 0);
    }

private slots:
    void initTestCase()
    {
        pajak::help::installKey(*qApp);
        QVERIFY2(QFileInfo::exists(pajak::help::guideFile()), qPrintable(pajak::help::guideFile()));
    }

    void init()
    {
        location_ = std::make_unique<DataLocation>();
        createForms();
    }

    void cleanup()
    {
        if (QWidget* help = pajak::help::window()) help->close();
        destroyForms();
        location_.reset();
    }

    void eachWindowOpensItsPart_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("main window") << "Form1" << "jendela-utama-dan-menu";
        QTest::newRow("Data User") << "Form2" << "melihat-daftar";
        QTest::newRow("Data Wajib Pajak") << "Form3" << "melihat-daftar";
        QTest::newRow("Pengelolaan Data User") << "Form4" << "pengolahan-data-user";
        QTest::newRow("Pengelolaan Data Wajib Pajak") << "Form5" << "pengolahan-data-wajib-pajak";
        QTest::newRow("Tambah Data User") << "Form6" << "menambah-user";
        QTest::newRow("Edit Data User") << "Form7" << "mengubah-user";
        QTest::newRow("Edit Data Wajib Pajak") << "Form8" << "mengubah-wajib-pajak";
        QTest::newRow("Tambah Data Wajib Pajak") << "Form9" << "menambah-wajib-pajak";
        QTest::newRow("exit confirmation") << "Form10" << "keluar-dari-program";
        QTest::newRow("report") << "Form11" << "laporan";
    }

    void eachWindowOpensItsPart()
    {
        QFETCH(QString, form);
        QFETCH(QString, anchor);
        QWidget* window = formNamed(form);
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        pressF1AndExpect(window, anchor);
        // The window's layout stays as designed: F1 added nothing to it.
        QCOMPARE(window->findChildren<QTextBrowser*>().size(), 0);
        window->hide();
    }

    // The windows and dialogs made on the way: their part by their class or name.
    void dialogsOpenTheirPart()
    {
        SignInDialog signIn(QStringLiteral("ZR"));
        signIn.show();
        QVERIFY(QTest::qWaitForWindowExposed(&signIn));
        pressF1AndExpect(&signIn, QStringLiteral("jendela-masuk"));
        signIn.hide();

        TRiwayat riwayat(readRiwayat(QStringLiteral("ZR"), QStringLiteral("tWajibPajak"), QString()));
        riwayat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&riwayat));
        pressF1AndExpect(&riwayat, QStringLiteral("riwayat"));
        riwayat.hide();

        QMessageBox message(QMessageBox::Warning, QStringLiteral("Pajak"), QStringLiteral("NPWP harus 15 atau 16 angka"));
        message.show();
        QVERIFY(QTest::qWaitForWindowExposed(&message));
        pressF1AndExpect(&message, QStringLiteral("bila-sebuah-pesan-muncul"));
        message.hide();

        QPrinter printer;
        QPrintDialog print(&printer);
        print.show();
        QVERIFY(QTest::qWaitForWindowExposed(&print));
        pressF1AndExpect(&print, QStringLiteral("mencetak-dan-menyimpan-sebagai-pdf"));
        print.hide();
    }

    // The report's preview, as "Cetak" opens it.
    void previewOpensItsPart()
    {
        Form11->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form11));
        bool reached = false;
        onModalNamed(QStringLiteral("PrintPreview"), [&](QWidget* preview) {
            reached = true;
            pressF1AndExpect(preview, QStringLiteral("pratinjau"));
            pajak::help::window()->close();
            static_cast<QDialog*>(preview)->reject();
        });
        QTest::mouseClick(static_cast<TForm11*>(Form11)->Button1, Qt::LeftButton);
        QVERIFY(reached);
    }

    // In a list, F1 from the find bar's box opens the part about finding.
    void findBarOpensFinding()
    {
        Form3->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        QTest::keyClick(Form3->focusWidget() ? Form3->focusWidget() : Form3, Qt::Key_F, Qt::ControlModifier);
        auto* find = Form3->findChild<QLineEdit*>(QStringLiteral("FindEdit"));
        QVERIFY(find);
        QTRY_VERIFY(find->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), find);
        pressF1AndExpect(Form3, QStringLiteral("mencari-wajib-pajak"));
    }

    // Over a dialog's modal wait the guide can be read: it is the modal window then, and
    // closing it gives the keys back to the dialog. From the main window it stays modeless.
    void overAModalDialog()
    {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        bool reached = false;
        onModal(
            [&](QWidget* dialog) {
                reached = true;
                pressF1AndExpect(dialog, QStringLiteral("menambah-wajib-pajak"));
                QWidget* help = pajak::help::window();
                QCOMPARE(help->windowModality(), Qt::ApplicationModal);
                QCOMPARE(QApplication::activeModalWidget(), help);
                QTest::keyClick(pajak::help::browser(), Qt::Key_Escape);
                QTRY_VERIFY(!help->isVisible());
                QCOMPARE(QApplication::activeModalWidget(), dialog);
                static_cast<QDialog*>(dialog)->reject();
            },
            5000, [](QWidget* w) { return w == Form9; });
        static_cast<pajak::TForm*>(Form9)->ShowModal();
        QVERIFY(reached);
        pressF1AndExpect(Form1, QStringLiteral("jendela-utama-dan-menu"));
        QCOMPARE(pajak::help::window()->windowModality(), Qt::NonModal);
        // F1 in the guide itself goes to its start.
        QTest::keyClick(pajak::help::browser(), Qt::Key_F1);
        QCOMPARE(pajak::help::browser()->source().fragment(), QString());
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
