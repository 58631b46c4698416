#pragma once
// The record history on a server (data/History.h holds its rules): the table, its sealing
// trigger functions, the bulk summary, verifying and reading through the owner's functions.

#include "data/History.h"
#include "data/postgres/Pg.h"

namespace pajak::history {

// The statements that make what is missing of the history in the connection's current
// schema `schemaName` (owned by the role that runs them; desks get no right on the table).
QStringList serverStatements(pg::Connection& c, const QString& schemaName);
bool serverHas(pg::Connection& c);
// In a server transaction before its writes: who.
void serverEnter(pg::Connection& c, const QString& who);
// In a server transaction: a bulk command's summary entry.
void serverSummary(pg::Connection& c, const QString& table, const QString& what, qint64 records);
// The entries of `table`. The chain's rule (data/History.h, Chain) in SQL, so that a history
// of millions is verified where it is kept.
ChainReport serverVerify(pg::Connection& c, const QString& table);
// Calls `each` with what `q` asks, newest first, from one snapshot; `where` names the
// location in the error when it keeps no history.
void serverEach(pg::Connection& c, const QString& where, const Query& q, const std::function<void(const Entry&)>& each);

} // namespace pajak::history
