// The application object: the Indonesian texts of Qt's own dialogs, and the start-up error
// box's advice when the data location is not set up.

#include "DataLocation.h"
#include "ModalDriver.h"

#include "app/Registry.h"
#include "app/Setup.h"
#include "data/Exception.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "forms/Application.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace {

// Notes every text Qt looks up and answers none, so that the lookup goes on to the
// program's own translation, installed before it.
class Recorder : public QTranslator {
public:
    struct Key {
        QByteArray context, source, disambiguation;
        int n;
        bool operator==(const Key& o) const
        {
            return context == o.context && source == o.source && disambiguation == o.disambiguation && n == o.n;
        }
    };
    mutable QList<Key> seen;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        const Key key{context, source, disambiguation, n};
        if (!seen.contains(key)) seen << key;
        return QString();
    }
};

// Shows `dialog` modally; `act` runs once it is up, then every window it opened is closed.
void showModally(QDialog& dialog, const std::function<void()>& act = {})
{
    QTimer::singleShot(50, &dialog, [&dialog, act] {
        if (act) act();
        QTimer::singleShot(100, &dialog, [&dialog] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != &dialog && w->isVisible())
                    if (auto* inner = qobject_cast<QDialog*>(w)) inner->reject();
            dialog.reject();
        });
    });
    dialog.exec();
}

QAbstractButton* buttonNamed(QWidget* parent, const QString& text)
{
    for (auto* b : parent->findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Every dialog of Qt's that the program shows, with the inner windows a clerk can open.
void showEveryQtDialog()
{
    QPrinter printer(QPrinter::HighResolution);
    {
        QPrintPreviewDialog preview(&printer);
        showModally(preview);
    }
    {
        QPrintDialog print(&printer);
        showModally(print, [&print] {
            if (auto* options = buttonNamed(&print, QStringLiteral("&Opsi >>"))) options->click();
            if (auto* properties = buttonNamed(&print, QStringLiteral("P&roperti")))
                QTimer::singleShot(0, properties, &QAbstractButton::click);
        });
    }
    {
        // "..." beside the output file: Qt's own file dialog.
        QPrintDialog print(&printer);
        showModally(print, [&print] {
            if (auto* browse = buttonNamed(&print, QStringLiteral("..."))) QTimer::singleShot(0, browse, &QAbstractButton::click);
        });
    }
    {
        QPageSetupDialog setup(&printer);
        showModally(setup);
    }
    {
        QProgressDialog progress(QStringLiteral("Menyiapkan laporan..."), QString(), 0, 10);
        progress.setValue(5);
        showModally(progress);
        QProgressDialog plain;
        plain.show();
        QCoreApplication::processEvents();
    }
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Pajak"), QStringLiteral("?"),
                        QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No | QMessageBox::Close | QMessageBox::Save
                            | QMessageBox::Discard | QMessageBox::Apply | QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore
                            | QMessageBox::Help);
        box.setDetailedText(QStringLiteral("rincian"));
        showModally(box);
    }
}

// The context menus of the edit boxes, spin boxes and scroll bars of the program's windows.
void showEveryContextMenu()
{
    QLineEdit edit(QStringLiteral("Budi"));
    delete edit.createStandardContextMenu();
    QSpinBox spin;
    QScrollBar vertical(Qt::Vertical), horizontal(Qt::Horizontal);
    for (QWidget* w : std::initializer_list<QWidget*>{&spin, &vertical, &horizontal}) {
        w->show();
        // The menu waits in its own loop until it is closed.
        QTimer::singleShot(50, w, [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(w, &event);
    }
}

QStringList actionTexts(QWidget* w)
{
    QStringList texts;
    for (QAction* a : w->findChildren<QAction*>())
        if (!a->text().isEmpty()) texts << a->text();
    return texts;
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void translationIsInstalledBesideTheExecutable()
    {
        const QString file = pajak::qtTranslationFile();
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QVERIFY2(file.endsWith(QLatin1String("/share/pajak/translations/pajak_qt_id.qm")), qPrintable(file));
    }

    void previewToolbarSpeaksIndonesian()
    {
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog preview(&printer);
        QCOMPARE(preview.windowTitle(), QStringLiteral("Pratinjau Cetak"));
        const QStringList texts = actionTexts(&preview);
        for (const char* wanted : {"Sesuaikan lebar", "Sesuaikan halaman", "Perbesar", "Perkecil", "Tegak", "Mendatar", "Halaman pertama",
                                   "Halaman sebelumnya", "Halaman berikutnya", "Halaman terakhir", "Pengaturan halaman", "Cetak"})
            QVERIFY2(texts.contains(QString::fromUtf8(wanted)), qPrintable(wanted + QStringLiteral(" not in ") + texts.join(", ")));
    }

    void dialogsAndButtonsSpeakIndonesian()
    {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog print(&printer);
        QCOMPARE(print.windowTitle(), QStringLiteral("Cetak"));
        QVERIFY(buttonNamed(&print, QStringLiteral("&Cetak")));
        QVERIFY(buttonNamed(&print, QStringLiteral("Batal")));

        QPageSetupDialog setup(&printer);
        QCOMPARE(setup.windowTitle(), QStringLiteral("Pengaturan Halaman"));

        QProgressDialog progress;
        QVERIFY(buttonNamed(&progress, QStringLiteral("Batal")));

        QMessageBox box(QMessageBox::Question, QStringLiteral("Pajak"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ya"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("&Tidak"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Batal"));
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    }

    // Every text those dialogs and context menus look up has its Indonesian text: a source text that differs
    // from Qt's by one character, or one that a newer Qt adds, shows up here. Paper names
    // (A4, Letter, ...) are international and stay as Qt gives them.
    void everyTextTheDialogsShowIsTranslated()
    {
        QTranslator ours;
        QVERIFY(ours.load(pajak::qtTranslationFile()));
        Recorder recorder;
        QCoreApplication::installTranslator(&recorder);
        showEveryQtDialog();
        showEveryContextMenu();
        QCoreApplication::removeTranslator(&recorder);

        QStringList missing;
        QSet<QByteArray> contexts;
        for (const Recorder::Key& k : recorder.seen) {
            // Paper names and key names stay as they are printed on paper and keys.
            if (k.context == "QPageSize" || k.context == "QShortcut") continue;
            contexts << k.context;
            const char* d = k.disambiguation.isEmpty() ? nullptr : k.disambiguation.constData();
            if (ours.translate(k.context.constData(), k.source.constData(), d, k.n).isEmpty())
                missing << QString::fromUtf8(k.context + " / " + k.source);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String("\n"))));
        // The lookups really happened: the preview, print, page setup and properties dialogs,
        // the file dialog, the progress dialog and the button texts.
        for (const char* c :
             {"QPrintPreviewDialog", "QPrintDialog", "QPrintSettingsOutput", "QPageSetupWidget", "QPrintPropertiesDialog", "QFileDialog",
              "QProgressDialog", "QPlatformTheme", "QMessageBox", "QLineEdit", "QAbstractSpinBox", "QScrollBar"})
            QVERIFY2(contexts.contains(c), c);
    }

    void setupAdvice_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("advised");
        QTest::newRow("set up") << "" << false;
        QTest::newRow("alias not defined") << "no alias" << true;
        QTest::newRow("directory gone") << "no directory" << true;
        QTest::newRow("taxpayer table missing") << "no tWajibPajak.db" << true;
        QTest::newRow("user table missing") << "no tUser.db" << true;
        QTest::newRow("a table damaged, not missing") << "damaged" << false;
    }

    void setupAdvice()
    {
        QFETCH(QString, fault);
        QFETCH(bool, advised);
        DataLocation location;
        if (fault == "no alias") QVERIFY(pajak::aliases::remove(QStringLiteral("ZR")));
        if (fault == "no directory") QVERIFY(QDir(location.dataDir()).removeRecursively());
        if (fault == "no tWajibPajak.db" || fault == "no tUser.db") QVERIFY(QFile::remove(location.tableFile(fault.mid(3))));
        if (fault == "damaged") {
            QFile f(location.tableFile(QStringLiteral("tUser.db")));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("not a table");
        }
        const QString advice = ::setupAdvice();
        if (advised)
            QCOMPARE(advice, QStringLiteral("Set the data location up with: pajak-data init"));
        else
            QCOMPARE(advice, QString());
    }

    // A failed start-up shows the box with the advice, and the program's status is 1.
    void failedStartUpShowsTheAdvice()
    {
        QString caption, text;
        onModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            caption = box->windowTitle();
            text = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        int asked = 0;
        const int status
            = pajak::TApplication::instance()
                  ->Run([]() -> QWidget* { throw pajak::EDBEngineError(QStringLiteral("Alias 'ZR' is not defined (looked in /x)")); },
                        [&asked] {
                            ++asked;
                            return QStringLiteral("Set the data location up with: pajak-data init");
                        });
        QCOMPARE(status, 1);
        QCOMPARE(asked, 1);
        QCOMPARE(caption, QStringLiteral("Application Error"));
        QCOMPARE(text.section(QLatin1Char('\n'), 1),
                 QStringLiteral("Alias 'ZR' is not defined (looked in /x). Set the data location up with: pajak-data init."));
    }

    // With the program's translation installed, as Pajak installs it, the start-up box keeps
    // its first line, and the error's own text with the advice on the next is Indonesian.
    void startUpBoxSpeaksIndonesian()
    {
        DataLocation location;
        QVERIFY(QFile::remove(location.tableFile(QStringLiteral("tWajibPajak.db"))));
        QTranslator indonesian;
        QVERIFY2(indonesian.load(pajak::translationFile()), qPrintable(pajak::translationFile()));
        QCoreApplication::installTranslator(&indonesian);
        auto removed = qScopeGuard([&] { QCoreApplication::removeTranslator(&indonesian); });
        QString text;
        onModal([&](QWidget* w) {
            text = static_cast<QMessageBox*>(w)->text();
            QTest::keyClick(w, Qt::Key_Return);
        });
        const int status = pajak::TApplication::instance()->Run(createForms, ::setupAdvice);
        QCOMPARE(status, 1);
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QLatin1String("Exception EDBEngineError in module tst_application at ")), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("Berkas tabel tWajibPajak.db tidak ditemukan di %1 (alias 'ZR'). "
                                          "Siapkan lokasi data dengan: pajak-data init.")
                               .arg(pajak::files::shortPath(location.dataDir())));
    }

    // An advice that fails itself leaves the box as it would be without one.
    void failingAdviceIsLeftOut()
    {
        QString text;
        onModal([&](QWidget* w) {
            text = static_cast<QMessageBox*>(w)->text();
            QTest::keyClick(w, Qt::Key_Return);
        });
        const int status = pajak::TApplication::instance()
                               ->Run([]() -> QWidget* { throw pajak::EDBEngineError(QStringLiteral("Cannot read aliases.ini")); },
                                     []() -> QString { throw pajak::EDBEngineError(QStringLiteral("Cannot read aliases.ini")); });
        QCOMPARE(status, 1);
        QCOMPARE(text.section(QLatin1Char('\n'), 1), QStringLiteral("Cannot read aliases.ini"));
    }

    // The advice stands on the box's second line, after the error's own text.
    void adviceOnTheErrorLine()
    {
        auto* app = pajak::TApplication::instance();
        const pajak::EDBEngineError error(QStringLiteral("Table file tUser.db not found in /x (alias 'ZR')"));
        const QStringList lines
            = app->startupErrorText(error, QStringLiteral("Set the data location up with: pajak-data init")).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QLatin1String("Exception EDBEngineError in module tst_application at ")), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("Table file tUser.db not found in /x (alias 'ZR'). "
                                          "Set the data location up with: pajak-data init."));
        const QStringList plain = app->startupErrorText(error).split(QLatin1Char('\n'));
        QCOMPARE(plain.value(1), error.message());
    }
};

int main(int argc, char** argv)
{
    pajak::TApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
