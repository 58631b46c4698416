// A second program on the same table files, for the tests that need another process:
//   table_helper store NPWP NAME   stores one taxpayer through a view, prints "stored" and
//                                  then waits to be killed
//   table_helper lock FILE         holds a write lock on FILE, prints "locked", waits
// The data location comes from the environment (XDG_CONFIG_HOME), as for the program.

#include "data/Table.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "store") == 0) {
        try {
            pajak::TTable t;
            t.setDatabaseName("ZR");
            t.setTableName("tWajibPajak.db");
            t.Open();
            t.Append();
            t.FieldByName("NPWP")->setAsString(QString::fromLocal8Bit(argv[2]));
            t.FieldByName("Nama Wajib Pajak")->setAsString(QString::fromLocal8Bit(argv[3]));
            t.Post();
        } catch (const std::exception& e) {
            std::fprintf(stdout, "error: %s\n", e.what());
            return 1;
        }
        std::fputs("stored\n", stdout);
        std::fflush(stdout);
        for (;;) pause();
    }
    if (argc == 3 && std::strcmp(argv[1], "lock") == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
        sqlite3_busy_timeout(db, 5000);
        if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        // Held until stdin closes or the process is ended.
        char buffer[16];
        while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return 0;
    }
    std::fputs("usage: table_helper store NPWP NAME | lock FILE\n", stderr);
    return 2;
}
