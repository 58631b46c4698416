#pragma once
// The sign-in dialog "Masuk": asks for a user name and password before the main window when
// the data location asks for sign-in. The password is checked against the register's hash on
// a thread of its own, so the window keeps painting; after three wrong tries each further
// try waits longer (1 s, 2 s, 4 s ... up to 30 s), counted down in the dialog. The tries are
// counted per user name in the location (location/WrongTries.h).

#include <QDialog>
#include <QTimer>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

class SignInDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignInDialog(const QString& alias, QWidget* parent = nullptr);
    ~SignInDialog() override;

    // Seconds the next try waits after `failures` wrong tries in a row.
    static int waitAfter(int failures);
    // How long one second of the wait lasts, in milliseconds: tests shorten it.
    static void setSecondLength(int milliseconds);

    QLineEdit* userEdit() const { return user_; }
    QLineEdit* passwordEdit() const { return password_; }
    QPushButton* enterButton() const { return enter_; }
    QPushButton* leaveButton() const { return leave_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* waitLabel() const { return wait_; }
    // A try is being answered (its result not yet shown).
    bool checking() const { return worker_ != nullptr; }
    // The check itself is running on its thread now.
    bool checkRunning() const;

signals:
    // A wait of `seconds` began after a wrong try.
    void waitBegan(int seconds);
    // A check ended without a match (the message is shown).
    void refused();

public slots:
    void done(int result) override;

private slots:
    void tryToSignIn();
    void checked();
    void tick();

private:
    struct Check;
    void setBusy(bool busy);
    void showWait();
    void startWait(int seconds);

    QString alias_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLabel* message_;
    QLabel* wait_;
    QPushButton* enter_;
    QPushButton* leave_;
    QTimer countdown_;
    int failures_ = 0;
    int remaining_ = 0;
    QThread* worker_ = nullptr;
    std::shared_ptr<Check> check_;
};
