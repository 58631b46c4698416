#pragma once
// "Riwayat": the history of one record (data/History.h), newest first, read-only. Opened from
// the management windows with Ctrl+H on their current record; read when it opens, through the
// history's index by table and key, so it opens as fast on ten million records as on a
// thousand.

#include <QDialog>
#include <QString>

class QLabel;
class QTableWidget;

class TRiwayat : public QDialog {
    Q_OBJECT
public:
    // The history of the record with key `key` in table `table` ("tUser") of alias `alias`.
    TRiwayat(const QString& alias, const QString& table, const QString& key, QWidget* parent = nullptr);

    QTableWidget* Grid;
    QLabel* Info; // what is shown, or why nothing can be
};

// Opens the window for the record and waits until it is closed.
void showRiwayat(QWidget* parent, const QString& alias, const QString& table, const QString& key);
