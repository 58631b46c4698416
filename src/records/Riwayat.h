#pragma once
// "Riwayat": the history of one record (data/History.h), newest first, read-only. Opened from
// the management windows with Ctrl+H on their current record; read when it opens, through the
// history's index by table and key, so it opens as fast on ten million records as on a
// thousand. Reading, formatting and the window are apart: the window shows the rows it is given.

#include "data/History.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QTableWidget;

// What the window shows of one record's history: the line above the rows and the rows
// (time, who, field, before, after), newest first.
struct RiwayatRows {
    QString info;
    QList<QStringList> rows;
    bool read = false; // the history was read: the columns fit what it holds
};

// The rows of `entries` as the window shows them, in Indonesian.
QList<QStringList> riwayatRows(const QList<pajak::history::Entry>& entries);
// The history of the record with key `key` in table `table` ("tUser") of alias `alias`, read
// and formatted; what cannot be read is said in the info line.
RiwayatRows readRiwayat(const QString& alias, const QString& table, const QString& key);

class TRiwayat : public QDialog {
    Q_OBJECT
public:
    explicit TRiwayat(const RiwayatRows& shown, QWidget* parent = nullptr);

    QTableWidget* Grid;
    QLabel* Info; // what is shown, or why nothing can be
};

// Opens the window for the record and waits until it is closed.
void showRiwayat(QWidget* parent, const QString& alias, const QString& table, const QString& key);
