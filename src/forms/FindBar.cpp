#include "forms/FindBar.h"

#include "data/Exception.h"
#include "data/Table.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace pajak {

TFindBar::TFindBar(QWidget* parent, std::function<TTable*()> table)
    : QFrame(parent), table_(std::move(table)), edit_(new QLineEdit(this)), state_(new QLabel(this))
{
    setObjectName(QStringLiteral("FindBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 1, 3, 1);
    layout->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Cari:"), this);
    label->setBuddy(edit_);
    layout->addWidget(label);
    edit_->setObjectName(QStringLiteral("FindEdit"));
    layout->addWidget(edit_, 1);
    state_->setObjectName(QStringLiteral("FindState"));
    layout->addWidget(state_);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textEdited, this, &TFindBar::typed);
    hide();
}

TFindBar::~TFindBar()
{
    if (cancel_) cancel_->store(true);
    if (worker_.joinable()) worker_.join();
}

void TFindBar::open()
{
    show();
    raise();
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
}

void TFindBar::close(QWidget* focusAfter)
{
    if (!isVisible()) return;
    if (cancel_) cancel_->store(true);
    pending_.reset();
    ++lastId_; // a find still under way is no longer wanted
    setState(QString());
    hide();
    if (focusAfter) focusAfter->setFocus(Qt::OtherFocusReason);
    emit closed();
}

QString TFindBar::stateText() const { return state_->text(); }

void TFindBar::setState(const QString& text) { state_->setText(text); }

bool TFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3:
        case Qt::Key_Escape:
            // Taken here, never by the dialog's default button or its Esc.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (key->key() == Qt::Key_Escape)
                    close(parentWidget());
                else
                    step(shift ? store::Direction::Backward : store::Direction::Forward);
            }
            return true;
        default: break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TFindBar::typed(const QString& text)
{
    // What is typed finds its first match in key order.
    start(text, store::Key(), store::Direction::Forward);
}

void TFindBar::step(store::Direction direction)
{
    TTable* t = table_();
    if (running_ && runningText_ == edit_->text() && find::acceptable(edit_->text())) {
        // F3 pressed again before the last one answered: it goes on from that one's match.
        Job job{++lastId_, finder_->request(edit_->text()), store::Key(), direction};
        job.after = runningId_;
        pending_ = std::move(job);
        return;
    }
    start(edit_->text(), t ? t->Bookmark() : store::Key(), direction);
}

void TFindBar::start(const QString& text, const store::Key& from, store::Direction direction)
{
    TTable* t = table_();
    ++lastId_;
    if (cancel_) cancel_->store(true); // typing on: the find under way is not wanted now
    pending_.reset();
    if (text.isEmpty() || !t || !t->Active()) {
        setState(QString());
        return;
    }
    if (!find::acceptable(text)) {
        setState(QStringLiteral("Karakter kendali tidak dapat dicari"));
        return;
    }
    try {
        if (!finder_) finder_ = std::make_unique<TFinder>(*t);
    } catch (const Exception& e) {
        setState(e.message());
        return;
    }
    Job job{lastId_, finder_->request(text), from, direction};
    if (job.request.isEmpty()) {
        setState(QStringLiteral("Tidak ditemukan"));
        return;
    }
    // A part too short for the index reads the rows: that may take a moment.
    setState(find::needsReading(job.request) ? QStringLiteral("Mencari\u2026") : QString());
    if (running_) {
        pending_ = std::move(job); // begins when the one under way has stopped
        return;
    }
    run(std::move(job));
}

void TFindBar::run(Job job)
{
    if (worker_.joinable()) worker_.join(); // finished already: its result has arrived
    running_ = true;
    runningId_ = job.id;
    runningText_ = edit_->text();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    worker_ = std::thread([this, job = std::move(job), cancel = cancel_, finder = finder_.get()] {
        find::Result result;
        QString error;
        try {
            result = finder->next(job.request, job.from, job.direction, cancel.get());
        } catch (const Exception& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // Delivered on the window's thread; dropped with the bar if it is gone by then.
        QMetaObject::invokeMethod(
            this, [this, id = job.id, result = std::move(result), error] { finished(id, result, error); }, Qt::QueuedConnection);
    });
}

void TFindBar::finished(quint64 id, const find::Result& result, const QString& error)
{
    running_ = false;
    if (worker_.joinable()) worker_.join();
    // The latest find, or one that a quick F3 goes on from, shows its match.
    const bool chained = pending_ && pending_->after == id;
    if (id == lastId_ || chained) showResult(result, error);
    if (pending_) {
        Job next = std::move(*pending_);
        pending_.reset();
        if (chained) {
            TTable* t = table_();
            next.from = t ? t->Bookmark() : store::Key();
        }
        run(std::move(next));
    }
}

void TFindBar::showResult(const find::Result& result, const QString& error)
{
    if (!error.isEmpty()) {
        setState(error);
        return;
    }
    TTable* t = table_();
    switch (result.outcome) {
    case find::Outcome::Found:
    case find::Outcome::Wrapped:
        setState(result.outcome == find::Outcome::Wrapped ? QStringLiteral("Kembali ke awal") : QString());
        if (t && t->Active() && t->State() == TDataSetState::dsBrowse) {
            try {
                t->GotoBookmark(result.row.key); // the grid shows and selects it
            } catch (const Exception& e) {
                setState(e.message());
            }
        }
        break;
    case find::Outcome::NotFound: setState(QStringLiteral("Tidak ditemukan")); break;
    case find::Outcome::NeedsUpgrade: setState(QStringLiteral("Lokasi data perlu pajak-data upgrade")); break;
    case find::Outcome::Cancelled: break;
    }
}

} // namespace pajak
