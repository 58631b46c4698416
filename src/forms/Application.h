#pragma once
// The application object: the title, the error boxes, and the end of the program.

#include <QApplication>

#include <exception>
#include <functional>

namespace pajak {

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // The executable's file name without its directory, cut at its first full stop, every
    // character after the first in lower case ("Pajak").
    QString Title() const { return title_; }
    static QString titleFromExecutable(const QString& path);

    // Creates the windows through `createForms`; an error there shows the start-up error box
    // and gives exit status 1. Otherwise shows `mainWindow()` and runs the event loop.
    // `advice`, asked only after a failure, may name what puts the failure right; it is added
    // to the error's own line of the box.
    int Run(const std::function<QWidget*()>& createForms, const std::function<QString()>& advice = {});

    // Ends every modal wait and the event loop at once; the program exits with status 0.
    void Terminate();

    // The application error box for an error raised by a command.
    void ShowException(const std::exception& error);
    // The text of the start-up error box for `error`.
    QString startupErrorText(const std::exception& error, const QString& advice = QString()) const;

    // Errors raised by handlers end the command, are shown, and the program goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    static TApplication* instance();

private:
    QString title_;
};

// Loads the Indonesian texts of Qt's own dialogs (print preview, print, page setup, progress,
// message box buttons) from the program's share directory, found relative to the executable
// so that the build tree and any install prefix both work. Returns false, after one line on
// stderr, when the file is missing: the dialogs then speak English.
bool installQtTranslation(QCoreApplication& app);
// Where installQtTranslation() looks.
QString qtTranslationFile();

// Guards the toolkit's start-up against a desktop it cannot reach (DISPLAY naming no running
// X server, one that refuses this user, a Wayland session without Qt's plugin for it): Qt
// would end the program with a screenful of plugin notes and an abort (status 134); with
// the guard it ends with one line on stderr naming the display and the cause, and status 1.
// The toolkit's notes of a start that succeeds are held back until release(), then passed on.
class DesktopStartGuard {
public:
    explicit DesktopStartGuard(const char* program);
    ~DesktopStartGuard() { release(); }
    DesktopStartGuard(const DesktopStartGuard&) = delete;
    DesktopStartGuard& operator=(const DesktopStartGuard&) = delete;
    void release();

private:
    bool active_ = false;
};

// The one line DesktopStartGuard prints when Qt cannot open the desktop, without its end of
// line; `cause` is the toolkit's own note.
QString desktopFailureLine(const QString& program, const QString& cause);

// The message box with the application's title as caption.
void ShowMessage(const QString& text, QWidget* parent = nullptr);

} // namespace pajak
