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

// The message box with the application's title as caption.
void ShowMessage(const QString& text, QWidget* parent = nullptr);

} // namespace pajak
