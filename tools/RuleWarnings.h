#pragma once
// `pajak-data check` on a server: the records that fail the register's rules, as warnings
// (the table files' check reads them on its copy of each file).

#include "data/Schema.h"
#include "data/postgres/Pg.h"

#include <QStringList>

// One warning line per field that stored records of `def` fail; reads only.
QStringList serverRuleWarnings(pajak::pg::Connection& c, const pajak::schema::TableDef& def);
