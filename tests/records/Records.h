#pragma once
// Shared pieces of the record-window tests: a script that acts on modal windows as they
// appear, raw access to the table files, and the windows Form2 to Form9 on a data location
// of the test's own.

#include "DataLocation.h"

#include "app/Registry.h"
#include "records/Unit2.h"
#include "records/Unit3.h"
#include "records/Unit4.h"
#include "records/Unit5.h"
#include "records/Unit6.h"
#include "records/Unit7.h"
#include "records/Unit8.h"
#include "records/Unit9.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <functional>
#include <memory>

// Acts on modal windows in the order in which they are shown. Each showing of a modal window
// (a window, a message box, the error box) takes the next step, once that window is the active
// modal one; `log` records what was met: a window's object name, "message: TEXT" for the
// message box, "error: TEXT" for the error box. A window that no step expects is logged as
// "unexpected ..." and closed at once. When the time is up, or a check inside a step has
// failed, "timeout" is logged and every modal window is closed, then and whenever another
// appears while the script lives, so a broken test fails instead of hanging. Make it before the call that blocks; the newest script is the one
// that acts.
class WindowScript : public QObject {
public:
    using Act = std::function<void(QWidget*)>;
    struct Step {
        QString expected; // the start of the log entry this step acts on
        Act act;
    };

    explicit WindowScript(QList<Step> steps, int timeoutMs = 15000) : steps_(std::move(steps)), deadline_(timeoutMs)
    {
        current() = this;
        qApp->installEventFilter(this);
        schedule();
    }
    ~WindowScript() override
    {
        qApp->removeEventFilter(this);
        if (current() == this) current() = nullptr;
    }

    QStringList log;
    bool finished() const { return next_ == steps_.size(); }

    static QString describe(QWidget* w)
    {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            return (box->icon() == QMessageBox::Critical ? QStringLiteral("error: ") : QStringLiteral("message: ")) + box->text();
        return w->objectName();
    }

    static void closeEveryModal()
    {
        while (QWidget* w = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
            else
                w->close();
            if (QApplication::activeModalWidget() == w) break;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && current() == this) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && w->windowModality() != Qt::NonModal && !appeared_.contains(w)) appeared_.append(w);
        }
        return false;
    }

private:
    static WindowScript*& current()
    {
        static WindowScript* script = nullptr;
        return script;
    }

    void schedule()
    {
        QTimer::singleShot(5, this, [this] { tick(); });
    }

    void tick()
    {
        if (current() != this) return;
        if (stopped_ || deadline_.hasExpired() || QTest::currentTestFailed()) {
            // From now on every modal window is closed as it appears, also one that a
            // closed window's caller shows next (a message after a store), until the
            // script ends with its test.
            if (!stopped_) log << QStringLiteral("timeout");
            stopped_ = true;
            closeEveryModal();
            schedule();
            return;
        }
        while (!appeared_.isEmpty() && (!appeared_.first() || !appeared_.first()->isVisible())) appeared_.removeFirst();
        QWidget* w = appeared_.isEmpty() ? nullptr : appeared_.first().data();
        // Also schedule the next look before acting: an act may block in a nested wait.
        schedule();
        if (!w || QApplication::activeModalWidget() != w) return;
        appeared_.removeFirst();
        const QString seen = describe(w);
        if (next_ < steps_.size() && seen.startsWith(steps_[next_].expected)) {
            log << seen;
            steps_[next_++].act(w);
        } else {
            log << QStringLiteral("unexpected ") + seen;
            static_cast<QDialog*>(w)->reject();
        }
    }

    QList<Step> steps_;
    qsizetype next_ = 0;
    QDeadlineTimer deadline_;
    QList<QPointer<QWidget>> appeared_;
    bool stopped_ = false;
};

namespace records {

inline void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Types `text` as keys; a character outside ASCII arrives as the text of a key event, as
// an input method delivers it.
inline void typeText(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text.at(i).unicode();
        if (c < 0x80) {
            QTest::keyClicks(widget, QString(text.at(i)));
            continue;
        }
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, n);
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, character, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, character, Qt::NoModifier);
        i += n - 1;
    }
}

inline void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

// Presses OK in a message box or error box.
inline void pressOk(QWidget* w) { click(static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)); }

inline QStringList texts(QLineEdit* a, QLineEdit* b, QLineEdit* c) { return {a->text(), b->text(), c->text()}; }

// The rows of a table file in the table's own order, each as its field texts.
inline QList<QStringList> storedRows(const QString& file, const QString& table)
{
    QList<QStringList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\"").arg(table).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                QStringList row;
                for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                    row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
                rows << row;
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return rows;
}

// Stores rows behind the views' backs, with bound values.
inline void insertRows(const QString& file, const QString& table, const QList<QStringList>& rows)
{
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK);
    for (const QStringList& row : rows) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = QStringLiteral("INSERT INTO \"%1\" VALUES (?, ?, ?)").arg(table).toUtf8();
        QCOMPARE(sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr), SQLITE_OK);
        for (int i = 0; i < 3; ++i) {
            const QByteArray value = row.value(i).toUtf8();
            sqlite3_bind_text(stmt, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        }
        QCOMPARE(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
}

// A data location with both table files and every window made on it, as start-up makes
// them.
class Windows {
public:
    explicit Windows(const QList<QStringList>& users = {}, const QList<QStringList>& taxpayers = {},
                     DataLocation::Tables tables = DataLocation::BothTables)
        : location_(tables)
    {
        insertRows(usersFile(), QStringLiteral("tUser"), users);
        insertRows(taxpayersFile(), QStringLiteral("tWajibPajak"), taxpayers);
        createForms();
    }

    ~Windows()
    {
        WindowScript::closeEveryModal();
        destroyForms();
    }

    QString usersFile() const { return location_.tableFile(QStringLiteral("tUser.db")); }
    QString taxpayersFile() const { return location_.tableFile(QStringLiteral("tWajibPajak.db")); }
    QList<QStringList> users() const { return storedRows(usersFile(), QStringLiteral("tUser")); }
    QList<QStringList> taxpayers() const { return storedRows(taxpayersFile(), QStringLiteral("tWajibPajak")); }

private:
    DataLocation location_;
};

} // namespace records
