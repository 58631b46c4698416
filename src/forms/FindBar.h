#pragma once
// The find bar of a data grid (Ctrl+F): "Cari:", a text box and a short state text, laid over
// the grid's bottom rows while it is open (the grid then counts its rows above it), so that
// the window's designed layout never changes. What is typed finds the first match in key
// order; Enter and F3 the next one after the current record, Shift+Enter and Shift+F3 the one
// before, round again at the table's end ("Kembali ke awal"). A match becomes the view's
// current record. Each find runs on a connection of its own on a background thread, so that
// the window never waits for one; typing on cancels the find under way.

#include "data/Find.h"

#include <QFrame>
#include <QLineEdit>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class QLabel;

namespace pajak {

class TTable;

class TFindBar : public QFrame {
    Q_OBJECT
public:
    // `table` gives the records the bar finds in; the bar moves its current record.
    TFindBar(QWidget* parent, std::function<TTable*()> table);
    ~TFindBar() override;

    // Shows the bar with the focus in its text box, its text selected.
    void open();
    // Hides it; a find under way is cancelled. The focus goes back to `focusAfter`.
    void close(QWidget* focusAfter);
    QLineEdit* edit() const { return edit_; }
    QString stateText() const;
    // True while a find runs in the background.
    bool searching() const { return running_; }

signals:
    void closed();

private:
    struct Job {
        quint64 id = 0;
        find::Request request;
        store::Key from;
        store::Direction direction = store::Direction::Forward;
        quint64 after = 0; // a step that goes on from the match of find `after`
    };

    bool eventFilter(QObject* watched, QEvent* event) override;
    void typed(const QString& text);
    void step(store::Direction direction);
    void start(const QString& text, const store::Key& from, store::Direction direction);
    void run(Job job);
    void finished(quint64 id, const find::Result& result, const QString& error);
    void showResult(const find::Result& result, const QString& error);
    void setState(const QString& text);

    std::function<TTable*()> table_;
    QLineEdit* edit_;
    QLabel* state_;
    std::unique_ptr<TFinder> finder_;
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::optional<Job> pending_;
    bool running_ = false;
    quint64 lastId_ = 0;
    quint64 runningId_ = 0;
    QString runningText_;
};

} // namespace pajak
