// The server's client library, loaded on the first call into it instead of at exec: linked
// into the program (never into pajak_data), these definitions stand for libpq's own, so that
// the linker needs no libpq.so and a start on table files no longer maps it and the two dozen
// libraries it brings (TLS, Kerberos, LDAP), about 3 ms of every start. Each one looks its
// function up once and calls it; a library that cannot be loaded is an EDBEngineError of the
// call that needed it. Freeing nothing (a null pointer) needs no library. A libpq function
// the driver starts to call needs its line here, or the program links libpq at exec again
// (tests/app/program_loads_libpq_on_use.sh says so).

#include "data/Exception.h"
#include "data/Text.h"

#include <libpq-fe.h>

#include <dlfcn.h>

namespace {

void* library()
{
    static void* const handle = [] {
        void* h = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            throw pajak::EDBEngineError(pajak::text("The database server's client library (%1) cannot be loaded: %2")
                                            .arg(QStringLiteral("libpq.so.5"), QString::fromLocal8Bit(dlerror())));
        return h;
    }();
    return handle;
}

template <typename F>
F symbol(const char* name)
{
    void* const address = dlsym(library(), name);
    if (!address)
        throw pajak::EDBEngineError(pajak::text("The database server's client library (%1) cannot be loaded: %2")
                                        .arg(QStringLiteral("libpq.so.5"), QString::fromLatin1(name)));
    return reinterpret_cast<F>(address);
}

} // namespace

#define PAJAK_PQ(name, params, args)                                                                                                       \
    extern "C" auto name params->decltype(name args)                                                                                       \
    {                                                                                                                                      \
        static const auto call = symbol<decltype(&name)>(#name);                                                                           \
        return call args;                                                                                                                  \
    }
#define PAJAK_PQ_FREE(name, type)                                                                                                          \
    extern "C" void name(type pointer)                                                                                                     \
    {                                                                                                                                      \
        if (!pointer) return;                                                                                                              \
        static const auto call = symbol<decltype(&name)>(#name);                                                                           \
        call(pointer);                                                                                                                     \
    }

PAJAK_PQ(PQconnectdbParams, (const char* const* keywords, const char* const* values, int expand_dbname), (keywords, values, expand_dbname))
PAJAK_PQ(PQconninfoParse, (const char* conninfo, char** errmsg), (conninfo, errmsg))
PAJAK_PQ_FREE(PQconninfoFree, PQconninfoOption*)
PAJAK_PQ_FREE(PQfinish, PGconn*)
PAJAK_PQ_FREE(PQclear, PGresult*)
PAJAK_PQ_FREE(PQfreemem, void*)
PAJAK_PQ(PQstatus, (const PGconn* conn), (conn))
PAJAK_PQ(PQerrorMessage, (const PGconn* conn), (conn))
PAJAK_PQ(PQsocket, (const PGconn* conn), (conn))
PAJAK_PQ(PQhost, (const PGconn* conn), (conn))
PAJAK_PQ(PQport, (const PGconn* conn), (conn))
PAJAK_PQ(PQescapeIdentifier, (PGconn * conn, const char* str, size_t len), (conn, str, len))
PAJAK_PQ(PQsendQuery, (PGconn * conn, const char* query), (conn, query))
PAJAK_PQ(PQsendQueryParams,
         (PGconn * conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues, const int* paramLengths,
          const int* paramFormats, int resultFormat),
         (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
PAJAK_PQ(PQsendPrepare, (PGconn * conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes),
         (conn, stmtName, query, nParams, paramTypes))
PAJAK_PQ(PQsendQueryPrepared,
         (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues, const int* paramLengths,
          const int* paramFormats, int resultFormat),
         (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
PAJAK_PQ(PQenterPipelineMode, (PGconn * conn), (conn))
PAJAK_PQ(PQexitPipelineMode, (PGconn * conn), (conn))
PAJAK_PQ(PQpipelineSync, (PGconn * conn), (conn))
PAJAK_PQ(PQflush, (PGconn * conn), (conn))
PAJAK_PQ(PQconsumeInput, (PGconn * conn), (conn))
PAJAK_PQ(PQisBusy, (PGconn * conn), (conn))
PAJAK_PQ(PQgetResult, (PGconn * conn), (conn))
PAJAK_PQ(PQnotifies, (PGconn * conn), (conn))
PAJAK_PQ(PQputCopyData, (PGconn * conn, const char* buffer, int nbytes), (conn, buffer, nbytes))
PAJAK_PQ(PQputCopyEnd, (PGconn * conn, const char* errormsg), (conn, errormsg))
PAJAK_PQ(PQresultStatus, (const PGresult* res), (res))
PAJAK_PQ(PQresultErrorMessage, (const PGresult* res), (res))
PAJAK_PQ(PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
PAJAK_PQ(PQntuples, (const PGresult* res), (res))
PAJAK_PQ(PQnfields, (const PGresult* res), (res))
PAJAK_PQ(PQgetvalue, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
PAJAK_PQ(PQgetlength, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
PAJAK_PQ(PQgetisnull, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
PAJAK_PQ(PQcmdTuples, (PGresult * res), (res))
