#include "app/SignInDialog.h"

#include "data/Widths.h"
#include "data/Exception.h"
#include "data/Session.h"
#include "location/SignIn.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <algorithm>

namespace {
int secondLength = 1000;
constexpr int kFreeTries = 3;
constexpr int kLongestWait = 30;
} // namespace

// What the checking thread hands back: written there, read here only after it finished.
struct SignInDialog::Check {
    QString username;
    std::unique_ptr<pajak::signin::Secret> password;
    pajak::signin::Outcome outcome = pajak::signin::Outcome::NoMatch;
    QString error;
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
    countdown_.setInterval(secondLength);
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

int SignInDialog::waitAfter(int failures)
{
    if (failures < kFreeTries) return 0;
    const int doublings = failures - kFreeTries;
    return doublings >= 5 ? kLongestWait : std::min(kLongestWait, 1 << doublings);
}

bool SignInDialog::checkRunning() const { return worker_ && worker_->isRunning(); }

void SignInDialog::setSecondLength(int milliseconds) { secondLength = std::max(1, milliseconds); }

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
            check->outcome = pajak::signin::check(alias, check->username, *check->password);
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
    if (check->outcome == pajak::signin::Outcome::Match) {
        pajak::session::setSignedInUser(check->username);
        message_->clear();
        accept();
        return;
    }
    ++failures_;
    if (check->outcome == pajak::signin::Outcome::ClearText)
        message_->setText(QStringLiteral("Password user ini tersimpan sebagai teks biasa dari data lama dan tidak dipakai "
                                         "untuk masuk. Minta administrator mengisi password baru."));
    else
        message_->setText(QStringLiteral("Username atau password salah."));
    remaining_ = waitAfter(failures_);
    setBusy(false);
    password_->setFocus();
    if (remaining_ > 0) {
        showWait();
        countdown_.setInterval(secondLength);
        countdown_.start();
        emit waitBegan(remaining_);
    }
    emit refused();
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
