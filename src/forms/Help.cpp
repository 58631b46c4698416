#include "forms/Help.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#ifndef PAJAK_DOC_RELDIR
#define PAJAK_DOC_RELDIR "../share/doc/pajak"
#endif

namespace pajak::help {

namespace {

// The guide's part for each window, by the window's object name or class (the unqualified
// name of the class or of one it derives from). The anchors are the guide's headings as a Git
// host names them; tst_help checks that each one is in the built guide.
struct Part {
    const char* window;
    const char* anchor;
};
constexpr Part kParts[] = {
    // by object name first: windows made of plain Qt classes
    {"PrintPreview", "pratinjau"},
    {"PaperSetup", "kertas"},
    // by class
    {"TForm1", "jendela-utama-dan-menu"},
    {"QMenu", "jendela-utama-dan-menu"},
    {"TForm2", "melihat-daftar"},
    {"TForm3", "melihat-daftar"},
    {"TForm4", "pengolahan-data-user"},
    {"TForm5", "pengolahan-data-wajib-pajak"},
    {"TForm6", "menambah-user"},
    {"TForm7", "mengubah-user"},
    {"TForm8", "mengubah-wajib-pajak"},
    {"TForm9", "menambah-wajib-pajak"},
    {"TForm10", "keluar-dari-program"},
    {"TForm11", "laporan"},
    {"SignInDialog", "jendela-masuk"},
    {"TRiwayat", "riwayat"},
    {"TPreviewDialog", "pratinjau"},
    {"QPrintDialog", "mencetak-dan-menyimpan-sebagai-pdf"},
    {"QFileDialog", "mencetak-dan-menyimpan-sebagai-pdf"},
    {"QProgressDialog", "mencetak-dan-menyimpan-sebagai-pdf"},
    {"QPageSetupDialog", "kertas"},
    {"QMessageBox", "bila-sebuah-pesan-muncul"},
};
constexpr const char* kFindBar = "FindBar";
constexpr const char* kFindAnchor = "mencari-wajib-pajak";

QString lookUp(const QString& name)
{
    for (const Part& part : kParts)
        if (name == QLatin1String(part.window)) return QLatin1String(part.anchor);
    return QString();
}

class HelpWindow : public QWidget {
public:
    HelpWindow() : QWidget(nullptr, Qt::Window)
    {
        setObjectName(QStringLiteral("Panduan"));
        setWindowTitle(QStringLiteral("Panduan"));
        setAttribute(Qt::WA_QuitOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        text = new QTextBrowser(this);
        text->setObjectName(QStringLiteral("PanduanText"));
        // Links lead within the guides; nothing opens a browser or reaches the network.
        text->setOpenExternalLinks(false);
        text->setOpenLinks(true);
        layout->addWidget(text);
        // At the screen's right edge, so that the window it explains stays in sight beside it.
        QRect area(0, 0, 1024, 768);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
        const int width = std::min(660, area.width() - 40);
        const int height = std::min(560, area.height() - 60);
        resize(width, height);
        move(std::max(area.left(), area.left() + area.width() - width - 30), area.top() + 10);
    }

    QTextBrowser* text;
};

QPointer<HelpWindow> helpWindow;

class F1Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        QWidget* window = widget->window();
        // Esc closes the guide, as it closes the dialogs.
        if (key->key() == Qt::Key_Escape && window == helpWindow) {
            window->close();
            return true;
        }
        if (key->key() != Qt::Key_F1) return false;
        if (window == helpWindow) {
            // F1 in the guide itself goes back to its start.
            open(QString());
            return true;
        }
        open(anchorFor(window, QApplication::focusWidget()));
        return true;
    }
};

} // namespace

QString guideFile()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" PAJAK_DOC_RELDIR "/panduan.html"));
}

QString anchorFor(const QWidget* window, const QWidget* focus)
{
    for (const QWidget* w = focus; w && w != window; w = w->parentWidget())
        if (w->objectName() == QLatin1String(kFindBar)) return QLatin1String(kFindAnchor);
    if (!window) return QString();
    QString anchor = lookUp(window->objectName());
    for (const QMetaObject* meta = window->metaObject(); anchor.isEmpty() && meta; meta = meta->superClass()) {
        const QString name = QString::fromLatin1(meta->className());
        anchor = lookUp(name.section(QStringLiteral("::"), -1));
    }
    return anchor;
}

void open(const QString& anchor)
{
    if (!helpWindow) helpWindow = new HelpWindow;
    HelpWindow* help = helpWindow;
    const QString file = guideFile();
    if (QFileInfo::exists(file)) {
        QUrl url = QUrl::fromLocalFile(file);
        if (!anchor.isEmpty()) url.setFragment(anchor);
        // The same page again only scrolls; a window not yet shown scrolls once it is.
        help->text->setSource(url);
    } else {
        // Said on stderr too, as a missing translation is, for whoever installed the program.
        std::fprintf(stderr, "%s: the user guide is missing (%s)\n",
                     QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit().constData(),
                     file.toLocal8Bit().constData());
        help->text->setSource(QUrl());
        help->text->setPlainText(QStringLiteral("Panduan tidak ditemukan: %1\n\nPanduan dipasang bersama program "
                                                "(share/doc/pajak). Beri tahu administrator.")
                                     .arg(QDir::toNativeSeparators(file)));
    }
    // Over a modal window the guide must be modal too, or that window's wait would block it.
    QWidget* modal = QApplication::activeModalWidget();
    const Qt::WindowModality wanted = modal && modal != help ? Qt::ApplicationModal : Qt::NonModal;
    if (help->windowModality() != wanted && !(help->isVisible() && modal == help)) {
        help->hide();
        help->setWindowModality(wanted);
    }
    help->show();
    help->raise();
    help->activateWindow();
}

QWidget* window() { return helpWindow; }

QTextBrowser* browser() { return helpWindow ? helpWindow->text : nullptr; }

void installKey(QApplication& app)
{
    static QPointer<QObject> installed;
    if (installed && installed->parent() == &app) return;
    installed = new F1Filter(&app);
    app.installEventFilter(installed);
}

} // namespace pajak::help
