#pragma once
// The record history on a server (data/History.h holds its rules): the table, its sealing
// trigger functions, the bulk summary, verifying and reading through the owner's functions.

#include "data/History.h"
#include "data/postgres/Pg.h"

namespace pajak::history {

// The statements that make what is missing of the history in the connection's current
// schema `schemaName` (owned by the role that runs them; desks get no right on the table and
// may run only the read function), and bring what an earlier version made up to date: every
// function on pg_catalog alone with every name qualified, the load triggers for the owner.
QStringList serverStatements(pg::Connection& c, const QString& schemaName);
bool serverHas(pg::Connection& c);
// In a server transaction before its writes: who.
void serverEnter(pg::Connection& c, const QString& who);
// Whether this session's role may load in bulk: the tables' owner, or a role the owner made
// a member of itself for loading. Only then does the load flag leave one entry per statement
// instead of one per row, and may the summary be written; any other role's rows are entered
// one by one.
bool serverMayLoad(pg::Connection& c);
// In a server transaction: a bulk command's summary entry (serverMayLoad() only).
void serverSummary(pg::Connection& c, const QString& table, const QString& what, qint64 records);
// The entries of `table`. The chain's rule (data/History.h, Chain) in SQL, so that a history
// of millions is verified where it is kept.
ChainReport serverVerify(pg::Connection& c, const QString& table);
// Calls `each` with what `q` asks, newest first, from one snapshot; `where` names the
// location in the error when it keeps no history.
void serverEach(pg::Connection& c, const QString& where, const Query& q, const std::function<void(const Entry&)>& each);

} // namespace pajak::history
