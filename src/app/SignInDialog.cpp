#include "app/SignInDialog.h"

#include "data/Widths.h"
#include "data/Exception.h"
#include "data/Session.h"
#include "location/SignIn.h"
#include "location/WrongTries.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <algorithm>


// What the checking thread hands back: written there, read here only after it finished.
struct SignInDialog::Check {
    QString username;
    std::unique_ptr<pajak::signin::Secret> password;
    pajak::signin::Outcome outcome = pajak::signin::Outcome::NoMatch;
    QString error;
    qint64 waitLeft = 0; // ms the name must still wait: nothing was checked
    int failures = 0;    // the name's wrong tries in a row after this one (0 when kept nowhere)
};

SignInDialog::SignInDialog(const QString& alias, QWidget* parent) : QDialog(parent), alias_(alias)
{
    setObjectName(QStringLiteral("SignInDialog"));
    setWindowTitle(QStringLiteral("Masuk"));
    setModal(true);
    // A small fixed box: a title and a close box, nothing to enlarge.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("UserEdit"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("PasswordEdit"));
    password_->setEchoMode(QLineEdit::Password);
    // Nothing typed here goes to the clipboard, nor is kept for the input method to offer again.
    password_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* userLabel = new QLabel(QStringLiteral("Username"), this);
    userLabel->setBuddy(user_);
    auto* passwordLabel = new QLabel(QStringLiteral("Password"), this);
    passwordLabel->setBuddy(password_);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("MessageLabel"));
    message_->setWordWrap(true);
    wait_ = new QLabel(this);
    wait_->setObjectName(QStringLiteral("WaitLabel"));
    enter_ = new QPushButton(QStringLiteral("Masuk"), this);
    enter_->setObjectName(QStringLiteral("EnterButton"));
    enter_->setDefault(true);
    leave_ = new QPushButton(QStringLiteral("Keluar"), this);
    leave_->setObjectName(QStringLiteral("LeaveButton"));
    leave_->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(user_, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(password_, 1, 1);
    grid->addWidget(message_, 2, 0, 1, 2);
    grid->addWidget(wait_, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(enter_);
    buttons->addWidget(leave_);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    user_->setMinimumWidth(220);

    connect(enter_, &QPushButton::clicked, this, &SignInDialog::tryToSignIn);
    connect(leave_, &QPushButton::clicked, this, &SignInDialog::reject);
    countdown_.setInterval(pajak::signin::secondLength());
    connect(&countdown_, &QTimer::timeout, this, &SignInDialog::tick);
    user_->setFocus();
}

SignInDialog::~SignInDialog()
{
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
}

int SignInDialog::waitAfter(int failures) { return pajak::signin::waitAfter(failures); }

bool SignInDialog::checkRunning() const { return worker_ && worker_->isRunning(); }

void SignInDialog::setSecondLength(int milliseconds) { pajak::signin::setSecondLength(milliseconds); }

void SignInDialog::done(int result)
{
    // A check under way ends first (it takes a moment); its answer is no longer wanted.
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    check_.reset();
    password_->clear();
    countdown_.stop();
    QDialog::done(result);
}

void SignInDialog::setBusy(bool busy)
{
    user_->setEnabled(!busy);
    password_->setEnabled(!busy);
    enter_->setEnabled(!busy && remaining_ == 0);
}

void SignInDialog::tryToSignIn()
{
    if (worker_ || remaining_ > 0) return;
    auto check = std::make_shared<Check>();
    check->username = user_->text();
    {
        // The box gives up its text first, so that this copy is the only one left to wipe.
        QString typed = password_->text();
        password_->clear();
        // Cut as the location's users' register cuts a typed password (64 on a wide location).
        check->password = std::make_unique<pajak::signin::Secret>(typed, pajak::widthsOf(alias_).password);
        pajak::signin::wipe(typed);
    }
    check_ = check;
    message_->setText(QStringLiteral("Memeriksa..."));
    setBusy(true);
    const QString alias = alias_;
    worker_ = QThread::create([check, alias] {
        try {
            // The count is the location's, per name: a restart, or another desk, starts
            // nobody's wait again. A name still waiting is not checked at all.
            check->waitLeft = pajak::signin::waitLeft(pajak::signin::triesOf(alias, check->username));
            if (check->waitLeft == 0) {
                check->outcome = pajak::signin::check(alias, check->username, *check->password);
                try {
                    if (check->outcome == pajak::signin::Outcome::Match)
                        pajak::signin::clearWrongTries(alias, check->username);
                    else
                        check->failures = pajak::signin::countWrongTry(alias, check->username);
                } catch (const pajak::Exception&) {
                    // A location that cannot be written to (a read-only medium) still lets
                    // its users in; the dialog counts on its own then.
                }
            }
        } catch (const pajak::Exception& e) {
            check->error = e.message();
        } catch (const std::exception& e) {
            check->error = QString::fromLocal8Bit(e.what());
        }
        check->password.reset();
    });
    connect(worker_, &QThread::finished, this, &SignInDialog::checked);
    worker_->start();
}

void SignInDialog::checked()
{
    if (!worker_) return;
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    const std::shared_ptr<Check> check = std::move(check_);
    if (!check) return;
    if (!check->error.isEmpty()) {
        // The register could not be read: no try was made, so none is counted.
        message_->setText(QStringLiteral("Data user tidak dapat dibaca: %1").arg(check->error));
        setBusy(false);
        password_->setFocus();
        emit refused();
        return;
    }
    if (check->waitLeft > 0) {
        message_->setText(QStringLiteral("Terlalu banyak percobaan yang salah untuk username ini."));
        startWait(int((check->waitLeft + pajak::signin::secondLength() - 1) / pajak::signin::secondLength()));
        emit refused();
        return;
    }
    if (check->outcome == pajak::signin::Outcome::Match) {
        pajak::session::setSignedInUser(check->username);
        message_->clear();
        accept();
        return;
    }
    failures_ = check->failures > 0 ? check->failures : failures_ + 1;
    // One answer for every refusal: a clear-text password of older data is named by
    // `pajak-data check` and `signin show` to the administrator, never here, where the
    // answer would tell anyone at the desk that the name exists.
    message_->setText(QStringLiteral("Username atau password salah."));
    startWait(waitAfter(failures_));
    emit refused();
}

void SignInDialog::startWait(int seconds)
{
    remaining_ = seconds;
    setBusy(false);
    password_->setFocus();
    if (remaining_ > 0) {
        showWait();
        countdown_.setInterval(pajak::signin::secondLength());
        countdown_.start();
        emit waitBegan(remaining_);
    }
}

void SignInDialog::showWait()
{
    wait_->setText(remaining_ > 0 ? QStringLiteral("Coba lagi dalam %1 detik.").arg(remaining_) : QString());
    enter_->setEnabled(remaining_ == 0 && !worker_);
}

void SignInDialog::tick()
{
    if (remaining_ > 0) --remaining_;
    if (remaining_ == 0) countdown_.stop();
    showWait();
}
