/*
 * Reads one record's history, turns it into rows of text and shows them in a modal table. Data
 * flows one way: showRiwayat calls readRiwayat, which formats the entries through riwayatRows, and
 * the finished rows go to TRiwayat. The window itself never touches the data location, so a failed
 * read arrives there as an info line without rows.
 */
#include "records/Riwayat.h"

#include "data/Amount.h"
#include "data/Exception.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Gives one row per changed field, repeating time, user and kind on each, and keeps the order of
// the entries. An entry that changed three fields becomes three rows.
QList<QStringList> riwayatRows(const QList<pajak::history::Entry>& entries)
{
    // What kind of change each entry was; a bulk command's own entry says it in its words.
    const auto kind = [](const pajak::history::Entry& e) {
        if (e.kind == QLatin1String("I")) return QStringLiteral("ditambah");
        if (e.kind == QLatin1String("D")) return QStringLiteral("dihapus");
        // value(0) yields a default FieldChange when the list is empty, so such an entry gets an
        // empty label instead of an out-of-range access.
        if (e.kind == QLatin1String("B")) return e.fields().value(0).field;
        return QStringLiteral("diubah");
    };
    // Amounts with the thousands dots the report prints; any other text as stored.
    const auto shown = [](const QString& field, const QString& text) {
        return pajak::amount::isAmountField(field) ? pajak::amount::display(text) : text;
    };
    QList<QStringList> rows;
    for (const pajak::history::Entry& e : entries) {
        const QString when = e.when().toLocalTime().toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
        // An entry without a user name is shown as coming from another program; the role, when
        // there is one, follows in brackets in both cases.
        const QString who = e.who.isEmpty()
                                ? QStringLiteral("(program lain)") + (e.role.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(e.role))
                                : e.who + (e.role.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(e.role));
        QList<pajak::history::FieldChange> fields = e.fields();
        // One blank change still produces one row, so an entry without field details is not lost.
        // For a bulk entry it also keeps the words already shown as its kind from appearing again
        // as a field name.
        if (fields.isEmpty() || e.kind == QLatin1String("B")) fields = {pajak::history::FieldChange{}};
        for (const pajak::history::FieldChange& f : fields)
            rows << QStringList{when,
                                who,
                                kind(e),
                                f.field,
                                f.withheld ? QString() : shown(f.field, f.before),
                                f.withheld ? QStringLiteral("diubah") : shown(f.field, f.after)};
    }
    return rows;
}

// Returns early with read still false when there is no key or the read throws; the info line then
// carries the reason. An empty history counts as read.
RiwayatRows readRiwayat(const QString& alias, const QString& table, const QString& key)
{
    RiwayatRows shown;
    if (key.isEmpty()) {
        shown.info = QStringLiteral("Tidak ada data yang dipilih.");
        return shown;
    }
    QList<pajak::history::Entry> entries;
    try {
        pajak::history::Query q;
        q.table = table;
        q.key = key;
        entries = pajak::history::read(alias, q);
    } catch (const pajak::Exception& e) {
        // An older location without the history, or one that cannot be read now: said here,
        // the window stays the same.
        shown.info = QStringLiteral("Riwayat %1 tidak dapat dibaca: %2").arg(key, e.message());
        return shown;
    }
    shown.info = entries.isEmpty() ? QStringLiteral("Belum ada riwayat untuk %1.").arg(key)
                                   : QStringLiteral("Riwayat %1, terbaru di atas.").arg(key);
    shown.rows = riwayatRows(entries);
    shown.read = true;
    return shown;
}

TRiwayat::TRiwayat(const RiwayatRows& shown, QWidget* parent) : QDialog(parent), Grid(new QTableWidget(this)), Info(new QLabel(this))
{
    setObjectName(QStringLiteral("Riwayat"));
    setWindowTitle(QStringLiteral("Riwayat"));
    Grid->setObjectName(QStringLiteral("Grid"));
    // The six columns must match the order and number of texts that riwayatRows puts in a row.
    Grid->setColumnCount(6);
    Grid->setHorizontalHeaderLabels({QStringLiteral("Waktu"), QStringLiteral("Oleh"), QStringLiteral("Jenis"), QStringLiteral("Kolom"),
                                     QStringLiteral("Sebelum"), QStringLiteral("Sesudah")});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Tutup"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("Tutup"));
    // The button has the reject role, so pressing it emits rejected, which closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Info);
    layout->addWidget(Grid);
    layout->addWidget(buttons);
    resize(720, 360);

    Info->setText(shown.info);
    Grid->setRowCount(int(shown.rows.size()));
    // The table takes ownership of each item set into it. Rows must be allocated before this,
    // since setItem does not add any.
    for (int row = 0; row < shown.rows.size(); ++row)
        for (int c = 0; c < shown.rows[row].size(); ++c) Grid->setItem(row, c, new QTableWidgetItem(shown.rows[row][c]));
    // Without a read there is nothing to fit, and the columns keep their default widths.
    if (shown.read) Grid->resizeColumnsToContents();
}

void showRiwayat(QWidget* parent, const QString& alias, const QString& table, const QString& key)
{
    // The history is read completely before the window is built, so later changes do not appear
    // until it is opened again.
    TRiwayat window(readRiwayat(alias, table, key), parent);
    window.exec();
}
