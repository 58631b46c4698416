#pragma once
// The server store driver: one table of a PostgreSQL database, through libpq.
//
// Rows are keyed by the table's primary key and read in its order with keyset statements
// (WHERE key > $ ORDER BY key LIMIT n), so that first rows, a row by key and a count between
// two nearby keys are each one index range read however large the table is. Text keys are
// compared in the "C" collation, as the embedded store compares them (by code point).
//
// Each store has its own connection and LISTENs on the change channel. Every store by any
// writer is announced there (by this store after its commit, by the trigger `pajak-data init`
// made for anyone else), and the trigger's log lets a view catch up with exactly what changed. changed() only looks at notifications that have arrived (no
// round trip, never a reconnect), so a view may ask it on a timer.

#include "data/Store.h"

namespace pajak::postgres {

// Opens table `fileName` ("tWajibPajak.db": table tWajibPajak) on the server `uri` of alias
// `alias` (for messages).
// Begins a connection ahead for each view about to open on the server at `uri`, one on each
// of `fileNames` ("tWajibPajak.db"), with the views' timeouts for `busyTimeout` (see
// pg::Connection::dialAhead); each asks the catalog for its table as soon as it is made.
void dialAhead(const QString& uri, int busyTimeout, const QStringList& fileNames);

std::unique_ptr<store::Store> openTable(const QString& alias, const QString& uri, const QString& fileName, const QString& viewName,
                                        int busyTimeout);

} // namespace pajak::postgres
