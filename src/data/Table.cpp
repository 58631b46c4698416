#include "data/Table.h"

#include "data/Widths.h"

#include "data/Find.h"
#include "data/RowOrder.h"
#include "data/Store.h"
#include "data/Text.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace pajak {

using store::Bound;
using store::Direction;
using store::Key;

namespace {

int g_busyTimeout = 5000;

std::function<void(const TTable&)>& openObserver()
{
    static std::function<void(const TTable&)> observer;
    return observer;
}

QString closedError(const QObject& view) { return view.objectName() + pajak::text(": Cannot perform this operation on a closed dataset"); }

} // namespace

// Tallies running in the background for one view; stopped and waited for when it goes.
struct TallyJobs {
    struct Job {
        std::thread thread;
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
    };
    std::vector<std::unique_ptr<Job>> jobs;

    // Joins the jobs that have ended.
    void reap()
    {
        std::erase_if(jobs, [](const std::unique_ptr<Job>& j) {
            if (!j->finished.load()) return false;
            j->thread.join();
            return true;
        });
    }
    ~TallyJobs()
    {
        for (auto& j : jobs) j->cancel = true;
        for (auto& j : jobs) j->thread.join();
    }
};

// The view's rules over its store: state, fields, the current and the pending record. Row
// numbers come from the table's row order; moving by key (first, next, prior, last) needs
// none.
struct TTable::Impl {
    explicit Impl(TTable* owner) : q(owner) {}

    TTable* q;
    QString alias;
    QString fileName;
    std::unique_ptr<store::Store> store;
    std::shared_ptr<RowOrder> order;
    std::unique_ptr<QTimer> watch; // a server store's notifications, looked at while browsing
    TDataSetState state = TDataSetState::dsInactive;

    QList<TField*> fields;
    bool autoFields = false; // the fields were made by Open from the table's columns

    bool hasCurrent = false;
    Key curKey;
    QStringList curTexts;
    // The row order's serial when curTexts were read: a refresh whose changes from the log
    // (in the order, shared with the other views of the table) left curKey alone need not
    // read the record again.
    quint64 curSerial = 0;
    // The window last read from a bookmark (a grid's), read again with the log's entries at
    // a refresh, in the same round trip on a server; given to the grid's read that follows.
    Key windowFrom;
    int windowCount = 0;
    std::optional<store::WindowRead> refreshed;
    bool bof = true;
    bool eof = true;

    // While this view's own store or refresh moves the order: recordsChanged follows, and
    // what shows the view reads its row numbers again then.
    bool quiet = false;

    QStringList pending;
    QStringList original; // the texts an edit began from
    Key editKey;

    TallyJobs tallies; // last: stopped before anything else of the view goes

    QString prefix() const { return q->objectName() + QStringLiteral(": "); }
    QStringList emptyTexts() const { return QStringList(QList<QString>(fields.size())); }

    void checkActive() const
    {
        if (state == TDataSetState::dsInactive) throw EDatabaseError(closedError(*q));
    }
    void checkEditing() const
    {
        checkActive();
        if (state != TDataSetState::dsInsert && state != TDataSetState::dsEdit)
            throw EDatabaseError(prefix() + pajak::text("Dataset not in edit or insert mode"));
    }

    // --- opening -------------------------------------------------------------------------

    static const store::Column* findColumn(const QList<store::Column>& columns, const QString& name)
    {
        for (const store::Column& c : columns)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
        return nullptr;
    }

    // The width of `f`, a field that follows the location's widths (see TField).
    static int locationWidth(const TField& f, const QList<store::Column>& columns)
    {
        if (qobject_cast<const TPasswordField*>(&f)) {
            // The hash column is as wide on every location: the users' names tell.
            const store::Column* name = findColumn(columns, QStringLiteral("Nama"));
            return name ? std::max(f.Size(), Widths::passwordFor(name->width)) : f.Size();
        }
        const store::Column* c = findColumn(columns, f.FieldName());
        return c && c->width > f.Size() ? c->width : f.Size();
    }

    void bindFields(const QList<store::Column>& columns)
    {
        if (!fields.isEmpty()) {
            // A fixed field list: each field must exist and be text. Widths are the field
            // objects' own and are not compared.
            for (TField* f : std::as_const(fields)) {
                const store::Column* c = findColumn(columns, f->FieldName());
                if (!c) throw EDatabaseError(prefix() + pajak::text("Field '%1' not found").arg(f->FieldName()));
                if (c->type != QLatin1String("String"))
                    throw EDatabaseError(prefix()
                                         + pajak::text("Type mismatch for field '%1', expecting: %2 actual: %3")
                                               .arg(f->FieldName(), QStringLiteral("String"), c->type));
            }
            for (TField* f : std::as_const(fields))
                if (f->followsLocation()) f->setSize(locationWidth(*f, columns));
            return;
        }
        autoFields = true;
        for (const store::Column& c : columns) {
            QString objectName = q->objectName() + c.name;
            objectName.remove(QLatin1Char(' '));
            // Registers itself in `fields`; only text columns carry a width.
            new TStringField(q, objectName, c.name, c.width);
        }
    }

    void open()
    {
        store = store::open(alias, fileName, q->objectName(), g_busyTimeout);
        bindFields(store->columns());
        QStringList names;
        for (TField* f : std::as_const(fields)) names << f->FieldName();
        store->bindFields(names);
        order = RowOrder::shared(store->identity());
        QObject::connect(order.get(), &RowOrder::filled, q, &TTable::rowNumbersChanged);
        QObject::connect(order.get(), &RowOrder::changed, q, [this] {
            if (!quiet) emit q->rowNumbersChanged();
        });
        loadFirst();
        bof = true;
        eof = !hasCurrent;
        if (const int every = store->watchInterval(); every > 0) watchStore(every);
    }

    // Other writers' stores (another desk, another program on the same table files) reach an
    // open view at once instead of at its next use: its store tells cheaply whether anything
    // was committed (a server's notifications, a table file's data version), and only then
    // does the view read what changed. Errors wait for the next command, which shows them.
    void watchStore(int every)
    {
        // A view in a thread without an event loop (a helper, a tool's worker) is never idle
        // between commands, and a timer there could not run.
        if (!QAbstractEventDispatcher::instance()) return;
        watch = std::make_unique<QTimer>();
        watch->setInterval(every);
        QObject::connect(watch.get(), &QTimer::timeout, q, [this] {
            store->announcePending(); // whatever the view is doing meanwhile
            if (state != TDataSetState::dsBrowse) return;
            try {
                // Not Refresh(): a reading of the order that failed waits out its pause, as it
                // would not if the watch asked for it again every look.
                q->takeInChanges();
            } catch (const std::exception&) {
            }
        });
        watch->start();
    }

    void closeConnection()
    {
        watch.reset();
        if (order) QObject::disconnect(order.get(), nullptr, q, nullptr);
        order.reset();
        store.reset();
        hasCurrent = false;
        curKey.clear();
        curTexts.clear();
        windowFrom.clear();
        refreshed.reset();
        pending.clear();
        original.clear();
        bof = eof = true;
        state = TDataSetState::dsInactive;
    }

    void dropAutoFields()
    {
        if (!autoFields) return;
        const QList<TField*> made = fields;
        fields.clear();
        qDeleteAll(made);
        autoFields = false;
    }

    // --- reading -------------------------------------------------------------------------

    void take(const store::Row& row)
    {
        hasCurrent = true;
        curKey = row.key;
        curTexts = row.texts;
        readNow();
    }
    void readNow() { curSerial = order ? order->serial() : 0; }

    void clearCurrent()
    {
        hasCurrent = false;
        curKey.clear();
        curTexts = emptyTexts();
    }

    // One row read by key: `bound` and `direction` as the store takes them.
    bool readOne(Bound bound, Direction direction)
    {
        const auto rows = store->read(curKey, bound, 0, 1, direction);
        if (rows.isEmpty()) return false;
        take(rows.first());
        return true;
    }

    void loadFirst()
    {
        const auto rows = store->read({}, Bound::Start, 0, 1, Direction::Forward);
        rows.isEmpty() ? clearCurrent() : take(rows.first());
    }

    // Reads the current record again by its key; when it has gone, the record now in its
    // place (the next one, or the last when it was the last).
    void reloadCurrent()
    {
        if (!hasCurrent) {
            loadFirst();
            return;
        }
        if (auto row = store->find(curKey)) {
            take(*row);
            return;
        }
        if (readOne(Bound::Inclusive, Direction::Forward) || readOne(Bound::Exclusive, Direction::Backward)) return;
        clearCurrent();
    }

    void ensureOrder()
    {
        checkActive();
        order->fill(*store); // at once when it is ready
    }

    // --- storing -------------------------------------------------------------------------

    int fieldIndex(const QString& name) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i]->FieldName().compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }

    // Writes the pending record in one transaction; on failure nothing of it remains in the
    // table and the view is as it was. Once the store has committed, the record is stored,
    // and nothing that follows reports otherwise.
    void storePending()
    {
        const bool inserting = state == TDataSetState::dsInsert;
        store->setBusyTimeout(g_busyTimeout);
        const Key key = inserting ? store->insert(pending) : store->update(editKey, original, pending);
        const Key oldKey = editKey;
        const QStringList stored = pending;
        pending.clear();
        original.clear();
        state = TDataSetState::dsBrowse;
        hasCurrent = true;
        curKey = key;
        curTexts = stored; // text bound into text columns is stored as it is
        readNow();         // before the log is read: what others stored after it counts
        bof = eof = false;
        quiet = true;
        try {
            placeStored(key, oldKey, inserting);
        } catch (const std::exception&) {
            order->invalidate(); // read again at its next use
        }
        quiet = false;
    }

    // Brings the order up to date with the store just made: through the change log, which
    // lists it with whatever others committed meanwhile; without a log by placing it, unless
    // another connection committed meanwhile, when the order is read again.
    void placeStored(const Key& key, const Key& oldKey, bool inserted)
    {
        if (!order->ready()) {
            order->inserted(*store, key); // only counted: a fill running now may have missed it
            return;
        }
        if (order->followsLog()) {
            order->catchUp(*store);
            return;
        }
        if (store->changed()) {
            order->invalidate();
            return;
        }
        if (!inserted && oldKey != key) order->removed(*store, oldKey);
        if (inserted || oldKey != key) order->inserted(*store, key);
    }
};

// --- TTable --------------------------------------------------------------------------------

TTable::TTable(QObject* parent, const QString& name) : QObject(parent), d(std::make_unique<Impl>(this)) { setObjectName(name); }

TTable::~TTable() { d->closeConnection(); }

QString TTable::DatabaseName() const { return d->alias; }

void TTable::setDatabaseName(const QString& alias)
{
    if (d->state != TDataSetState::dsInactive)
        throw EDatabaseError(objectName() + pajak::text(": Cannot perform this operation on an open dataset"));
    d->alias = alias;
}

QString TTable::TableName() const { return d->fileName; }

void TTable::setTableName(const QString& fileName)
{
    if (d->state != TDataSetState::dsInactive)
        throw EDatabaseError(objectName() + pajak::text(": Cannot perform this operation on an open dataset"));
    d->fileName = fileName;
}

void TTable::Open()
{
    if (d->state != TDataSetState::dsInactive) return;
    try {
        d->open();
    } catch (...) {
        d->closeConnection();
        d->dropAutoFields();
        throw;
    }
    d->state = TDataSetState::dsBrowse;
    emit recordsChanged();
    emit currentChanged();
    emit stateChanged();
    if (openObserver()) openObserver()(*this);
}

void TTable::Close()
{
    if (d->state == TDataSetState::dsInactive) return;
    d->closeConnection();
    d->dropAutoFields();
    emit recordsChanged();
    emit currentChanged();
    emit stateChanged();
}

bool TTable::Active() const { return d->state != TDataSetState::dsInactive; }
TDataSetState TTable::State() const { return d->state; }

int TTable::FieldCount() const { return int(d->fields.size()); }

TField* TTable::Fields(int index) const
{
    if (index < 0 || index >= d->fields.size())
        throw EDatabaseError(objectName() + pajak::text(": List index out of bounds (%1)").arg(index));
    return d->fields[index];
}

TField* TTable::FieldByName(const QString& fieldName) const
{
    const int i = d->fieldIndex(fieldName);
    if (i < 0) throw EDatabaseError(objectName() + pajak::text(": Field '%1' not found").arg(fieldName));
    return d->fields[i];
}

void TTable::First()
{
    d->checkActive();
    d->loadFirst();
    d->bof = true;
    d->eof = !d->hasCurrent;
    emit currentChanged();
}

void TTable::Next()
{
    d->checkActive();
    d->bof = !d->hasCurrent;
    if (d->hasCurrent && d->readOne(Bound::Exclusive, Direction::Forward)) {
        d->eof = false;
        emit currentChanged();
    } else {
        d->eof = true;
    }
}

void TTable::Prior()
{
    d->checkActive();
    d->eof = !d->hasCurrent;
    if (d->hasCurrent && d->readOne(Bound::Exclusive, Direction::Backward)) {
        d->bof = false;
        emit currentChanged();
    } else {
        d->bof = true;
    }
}

void TTable::Last()
{
    d->checkActive();
    const auto rows = d->store->read({}, Bound::Start, 0, 1, Direction::Backward);
    if (!rows.isEmpty()) d->take(rows.first());
    d->bof = d->eof = !d->hasCurrent;
    emit currentChanged();
}

void TTable::MoveTo(int row)
{
    d->ensureOrder();
    const qint64 total = d->order->count();
    if (total > 0) {
        const auto rows = d->order->rows(*d->store, std::clamp<qint64>(row, 0, total - 1), 1);
        if (!rows.isEmpty()) d->take(rows.first());
    }
    d->bof = d->eof = !d->hasCurrent;
    emit currentChanged();
}

int TTable::CurrentRow()
{
    if (!Active()) return -1;
    d->ensureOrder();
    return d->hasCurrent ? int(d->order->rowOf(*d->store, d->curKey)) : -1;
}

int TTable::RecordCount()
{
    if (!Active()) return 0;
    d->ensureOrder();
    return int(d->order->count());
}

bool TTable::IsEmpty()
{
    if (!Active()) return true;
    return !d->hasCurrent;
}

bool TTable::Eof() const { return d->eof; }
bool TTable::Bof() const { return d->bof; }

TBookmark TTable::Bookmark() const { return d->hasCurrent ? d->curKey : TBookmark(); }

void TTable::GotoBookmark(const TBookmark& bookmark)
{
    d->checkActive();
    if (bookmark.isEmpty()) {
        First();
        return;
    }
    if (d->hasCurrent && bookmark == d->curKey) return;
    d->hasCurrent = true;
    d->curKey = bookmark;
    d->reloadCurrent();
    d->bof = d->eof = !d->hasCurrent;
    emit currentChanged();
}

void TTable::GotoRecord(const TRecord& record)
{
    d->checkActive();
    if (record.bookmark.isEmpty() || (d->hasCurrent && record.bookmark == d->curKey)) return;
    d->take(store::Row{record.bookmark, record.texts});
    d->bof = d->eof = false;
    emit currentChanged();
}

namespace {

QVector<TRecord> records(const QVector<store::Row>& rows)
{
    QVector<TRecord> out;
    out.reserve(rows.size());
    for (const store::Row& r : rows) out.append(TRecord{r.key, r.texts});
    return out;
}

} // namespace

QVector<TRecord> TTable::RecordsFrom(const TBookmark& from, bool inclusive, int count)
{
    if (!Active() || count <= 0) return {};
    // A grid's window begins so, and asks next for the first row's number: read with it.
    if (inclusive && !from.isEmpty() && d->order->ready()) {
        QVector<store::Row> rows;
        if (d->refreshed && d->refreshed->from == from && d->refreshed->count == count) {
            rows = std::move(d->refreshed->rows);
            d->refreshed.reset();
        } else {
            rows = d->order->rowsFrom(*d->store, from, count);
        }
        d->windowFrom = rows.isEmpty() ? from : rows.first().key;
        d->windowCount = count;
        return records(rows);
    }
    const Bound bound = from.isEmpty() ? Bound::Start : inclusive ? Bound::Inclusive : Bound::Exclusive;
    return records(d->store->read(from, bound, 0, count, Direction::Forward));
}

QVector<TRecord> TTable::RecordsBefore(const TBookmark& before, int count)
{
    if (!Active() || count <= 0) return {};
    QVector<TRecord> out = records(d->store->read(before, before.isEmpty() ? Bound::Start : Bound::Exclusive, 0, count, Direction::Backward));
    std::reverse(out.begin(), out.end());
    return out;
}

bool TTable::BookmarkLess(const TBookmark& a, const TBookmark& b) const { return d->store && d->store->less(a, b); }

bool TTable::RowNumbersKnown()
{
    if (!Active()) return false;
    d->order->sync(*d->store);
    if (d->order->ready()) return true;
    if (!d->order->filling()) {
        try {
            d->order->fillInBackground(d->store->openAnother());
        } catch (const std::exception&) {
            return false; // the next call tries again; reading by key goes on meanwhile
        }
    }
    return false;
}

amount::Tally TTable::Tally(const QString& fieldName)
{
    d->checkActive();
    const QString column = FieldByName(fieldName)->FieldName();
    return d->store->openAnother()->tally(column);
}

void TTable::TallyInBackground(const QString& fieldName, std::function<void(const amount::Tally&)> done,
                               std::function<void(const QString& error)> failed)
{
    d->checkActive();
    const QString column = FieldByName(fieldName)->FieldName();
    std::unique_ptr<store::Store> own = d->store->openAnother();
    d->tallies.reap();
    auto job = std::make_unique<TallyJobs::Job>();
    TallyJobs::Job* j = job.get();
    // The view outlives the thread: going, it stops the job and waits for it.
    TTable* view = this;
    j->thread = std::thread([j, own = std::move(own), column, view, done = std::move(done), failed = std::move(failed)]() mutable {
        std::optional<amount::Tally> tally;
        QString error;
        try {
            tally = own->tally(column, &j->cancel);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        own.reset();
        // Handed to the view's thread; Qt drops it when the view goes first.
        if (!j->cancel.load())
            QMetaObject::invokeMethod(
                view,
                [tally, error, done = std::move(done), failed = std::move(failed)] {
                    if (tally)
                        done(*tally);
                    else if (failed)
                        failed(error);
                },
                Qt::QueuedConnection);
        j->finished = true;
    });
    d->tallies.jobs.push_back(std::move(job));
}

int TTable::KnownRecordCount() { return RowNumbersKnown() ? int(d->order->count()) : -1; }

int TTable::KnownRowOf(const TBookmark& bookmark)
{
    if (!RowNumbersKnown()) return -1;
    const qint64 row = d->order->rowOf(*d->store, bookmark);
    return d->order->ready() ? int(row) : -1; // catching up may have dropped it
}

QVector<TRecord> TTable::KnownRecordsAt(int first, int count)
{
    if (!RowNumbersKnown() || first < 0 || count <= 0) return {};
    return records(d->order->rows(*d->store, first, count));
}

QVector<QStringList> TTable::Rows(int first, int count)
{
    QVector<QStringList> result;
    if (!Active() || count <= 0 || first < 0) return result;
    d->ensureOrder();
    const auto rows = d->order->rows(*d->store, first, count);
    result.reserve(rows.size());
    for (const store::Row& r : rows) result.append(r.texts);
    return result;
}

QVector<TRecord> TTable::RecordsAt(int first, int count)
{
    if (!Active() || count <= 0 || first < 0) return {};
    d->ensureOrder();
    return records(d->order->rows(*d->store, first, count));
}

void TTable::Refresh()
{
    if (!Active()) return;
    d->order->retry(); // a failed reading of the order is tried again from here on
    takeInChanges();
}

void TTable::takeInChanges()
{
    if (!d->store->changed()) return;
    d->quiet = true;
    d->refreshed.reset();
    try {
        if (d->order->ready()) {
            // Drops the order when the log cannot tell. The window shown last is read along.
            store::WindowRead window;
            window.from = d->windowFrom;
            window.count = d->windowCount;
            d->order->catchUp(*d->store, window.from.isEmpty() || window.count <= 0 ? nullptr : &window);
            if (window.read) d->refreshed = std::move(window);
        }
        // The current record is read again unless the log, read into the order, tells that
        // nobody changed it since this view read it.
        if (!d->hasCurrent || d->order->mayHaveChanged(*d->store, d->curSerial, d->curKey)) d->reloadCurrent();
    } catch (...) {
        d->quiet = false;
        d->refreshed.reset();
        throw;
    }
    d->quiet = false;
    emit recordsChanged();
    d->refreshed.reset(); // for the window's reading just told, not for a later one
    emit currentChanged();
}

void TTable::Append()
{
    d->checkActive();
    // A record still pending is stored first; when that fails nothing new is begun.
    if (d->state == TDataSetState::dsInsert || d->state == TDataSetState::dsEdit) Post();
    d->pending = d->emptyTexts();
    d->state = TDataSetState::dsInsert;
    emit stateChanged();
    emit currentChanged();
}

void TTable::Edit()
{
    d->checkActive();
    if (d->state == TDataSetState::dsInsert || d->state == TDataSetState::dsEdit) return;
    if (IsEmpty()) {
        d->pending = d->emptyTexts();
        d->state = TDataSetState::dsInsert;
    } else {
        // Begin from the record as it is stored now, not as this view last read it, and
        // remember it: the store is refused if someone else changes it meanwhile.
        auto row = d->store->find(d->curKey);
        if (!row)
            throw ERecordChanged(pajak::text("Record was deleted by another user since it was read (table %1)").arg(d->store->tableName()));
        d->curTexts = row->texts;
        d->readNow();
        d->pending = d->curTexts;
        d->original = d->curTexts;
        d->editKey = d->curKey;
        d->state = TDataSetState::dsEdit;
    }
    emit stateChanged();
    emit currentChanged();
}

void TTable::Post()
{
    d->checkActive();
    if (d->state != TDataSetState::dsInsert && d->state != TDataSetState::dsEdit) return;
    d->storePending();
    emit recordsChanged();
    emit currentChanged();
    emit stateChanged();
}

void TTable::Cancel()
{
    d->checkActive();
    if (d->state != TDataSetState::dsInsert && d->state != TDataSetState::dsEdit) return;
    d->pending.clear();
    d->original.clear();
    d->state = TDataSetState::dsBrowse;
    emit stateChanged();
    emit currentChanged();
}

QString TTable::FieldText(int index) const
{
    if (d->state == TDataSetState::dsInsert || d->state == TDataSetState::dsEdit) return d->pending.value(index);
    if (!d->hasCurrent) return {};
    return d->curTexts.value(index);
}

void TTable::SetFieldText(int index, const QString& text) { Fields(index)->setAsString(text); }

void TTable::addField(TField* field)
{
    // Fields made while the view is closed form its field list, in the order made.
    if (d->state == TDataSetState::dsInactive) d->fields.append(field);
}

int TTable::fieldIndexOf(const TField* field) const { return int(d->fields.indexOf(const_cast<TField*>(field))); }

QString TTable::originalFieldText(const TField* field) const
{
    return d->state == TDataSetState::dsEdit ? d->original.value(fieldIndexOf(field)) : QString();
}

void TTable::setPendingFieldText(const TField* field, const QString& value)
{
    d->checkEditing();
    const int i = fieldIndexOf(field);
    if (i < 0) throw EDatabaseError(objectName() + pajak::text(": Field '%1' is not in the field list").arg(field->FieldName()));
    d->pending[i] = value;
    emit currentChanged();
}

void TTable::checkEditing() const { d->checkEditing(); }

void TTable::setBusyTimeout(int milliseconds) { g_busyTimeout = std::max(0, milliseconds); }
int TTable::busyTimeout() { return g_busyTimeout; }

void TTable::setOpenObserver(std::function<void(const TTable&)> observer) { openObserver() = std::move(observer); }

void TTable::setLockWaitObserver(std::function<void(bool waiting)> observer) { store::setLockWaitObserver(std::move(observer)); }

TFinder::TFinder(const TTable& view)
{
    if (!view.d->store) throw EDatabaseError(view.d->prefix() + pajak::text("Cannot perform this operation on a closed dataset"));
    store_ = view.d->store->openAnother();
    def_ = find::definitionOf(view.d->fileName);
    for (const TField* f : view.d->fields) fields_ << f->FieldName();
}

} // namespace pajak
