#pragma once
// A data location of its own for one test: a temporary directory holding the data layer's
// configuration, alias "ZR" and, unless asked otherwise, both table files.

#include "Fixture.h"

class DataLocation {
public:
    enum Tables { BothTables, NoTables, WideTables };

    explicit DataLocation(Tables tables = BothTables) : location_(tables != NoTables)
    {
        if (tables == WideTables) QCOMPARE(fixture::widen(location_.dir), QString());
    }

    QString dataDir() const { return location_.dir; }
    QString tableFile(const QString& name) const { return location_.dir + QLatin1Char('/') + name; }

private:
    fixture::Location location_;
};
