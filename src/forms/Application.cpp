#include "forms/Application.h"

#include "data/Exception.h"
#include "data/Text.h"

#include <QFileInfo>
#include <QFont>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pajak {

namespace {

// The window font of the original platform is a bitmap face that no Linux desktop has;
// these faces have close metrics.
void substituteFonts()
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
}

const char* kindOf(const std::exception& error)
{
    if (auto* e = dynamic_cast<const Exception*>(&error)) return e->kind();
    return "Exception";
}

QString textOf(const std::exception& error)
{
    if (auto* e = dynamic_cast<const Exception*>(&error)) return e->message();
    return QString::fromUtf8(error.what());
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    installQtTranslation(*this);
    substituteFonts();
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    title_ = titleFromExecutable(applicationFilePath().isEmpty() && argc > 0 ? QString::fromLocal8Bit(argv[0]) : applicationFilePath());
}

TApplication* TApplication::instance() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

QString TApplication::titleFromExecutable(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    name = name.section(QLatin1Char('.'), 0, 0);
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name;
}

int TApplication::Run(const std::function<QWidget*()>& createForms, const std::function<QString()>& advice)
{
    QWidget* mainWindow = nullptr;
    try {
        mainWindow = createForms();
    } catch (const std::exception& error) {
        QString hint;
        try {
            if (advice) hint = advice();
        } catch (const std::exception&) {
            // The advice looks at the same location that just failed; failing too, it adds nothing.
        }
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), startupErrorText(error, hint), QMessageBox::Ok);
        box.exec();
        return 1;
    }
    mainWindow->show();
    return exec();
}

QString TApplication::startupErrorText(const std::exception& error, const QString& advice) const
{
    QString text = textOf(error);
    if (!advice.isEmpty())
        text += (text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + advice + QLatin1Char('.');
    // The code address tells a developer little on this platform; it is kept because the
    // text is the one operators know, and it points at the start-up code that failed.
    const auto address = reinterpret_cast<quintptr>(__builtin_return_address(0));
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
        .arg(QString::fromLatin1(kindOf(error)), QFileInfo(applicationFilePath()).fileName(),
             QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper(), text);
}

void TApplication::Terminate()
{
    // exit() ends every nested modal loop at once; quit() would first try to close windows.
    QCoreApplication::exit(0);
}

void TApplication::ShowException(const std::exception& error)
{
    QMessageBox box(QMessageBox::Critical, title_, textOf(error), QMessageBox::Ok, activeWindow());
    box.exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
        return true;
    }
}

QString qtTranslationFile() { return sharedTranslationFile(QStringLiteral("pajak_qt_id.qm")); }

bool installQtTranslation(QCoreApplication& app)
{
    // The interface is Indonesian whatever the desktop's language is.
    return installSharedTranslation(app, QStringLiteral("pajak_qt_id.qm"), "dialogs");
}

namespace {

// A note of the toolkit's, held back while it starts.
struct HeldNote {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};

struct DesktopStart {
    std::string program;
    QtMessageHandler previous = nullptr;
    std::vector<HeldNote> notes;
};
DesktopStart* desktopStart = nullptr;

void holdStartNote(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        desktopStart->notes.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                                       context.category ? context.category : "", context.line, message});
        return;
    }
    // The platform's own notes name what failed ("could not connect to display :1"); Qt's
    // fatal summary only says that no platform could start, and that reinstalling may help.
    QStringList causes;
    for (const HeldNote& note : desktopStart->notes) {
        if (note.category.rfind("qt.qpa", 0) != 0 || note.text.startsWith(QLatin1String("Could not load the Qt platform"))) continue;
        const QString cause = note.text.simplified();
        if (!cause.isEmpty() && !causes.contains(cause)) causes << cause;
    }
    if (causes.isEmpty()) causes << message.section(QLatin1Char('.'), 0, 0).simplified();
    const QString line = desktopFailureLine(QString::fromStdString(desktopStart->program), causes.join(QStringLiteral("; ")));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    // Qt would abort next; the half-made application has nothing to clean up.
    std::_Exit(1);
}

} // namespace

DesktopStartGuard::DesktopStartGuard(const char* program)
{
    if (desktopStart) return;
    desktopStart = new DesktopStart{program, nullptr, {}};
    desktopStart->previous = qInstallMessageHandler(holdStartNote);
    active_ = true;
}

void DesktopStartGuard::release()
{
    if (!active_) return;
    active_ = false;
    qInstallMessageHandler(desktopStart->previous);
    const std::vector<HeldNote> notes = std::move(desktopStart->notes);
    delete desktopStart;
    desktopStart = nullptr;
    for (const HeldNote& note : notes) {
        const QMessageLogContext context(note.file.empty() ? nullptr : note.file.c_str(), note.line,
                                         note.function.empty() ? nullptr : note.function.c_str(),
                                         note.category.empty() ? nullptr : note.category.c_str());
        qt_message_output(note.type, context, note.text);
    }
}

QString desktopFailureLine(const QString& program, const QString& cause)
{
    QStringList desktop;
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) desktop << QStringLiteral("%1=%2").arg(QLatin1String(name), QString::fromLocal8Bit(value));
    }
    if (desktop.isEmpty()) desktop << QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    return QStringLiteral("%1: cannot reach the graphical desktop (%2): %3; start it from a desktop session, "
                          "or set DISPLAY to a running one")
        .arg(program, desktop.join(QStringLiteral(", ")), cause);
}

void ShowMessage(const QString& text, QWidget* parent)
{
    const auto* app = TApplication::instance();
    QMessageBox box(QMessageBox::Information, app ? app->Title() : QString(), text, QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.exec();
}

} // namespace pajak
