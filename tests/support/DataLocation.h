#pragma once
// A data location of its own for one test: a temporary directory holding the data layer's
// configuration, alias "ZR" and, unless asked otherwise, both table files.

#include "data/Alias.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class DataLocation {
public:
    enum Tables { BothTables, NoTables };

    explicit DataLocation(Tables tables = BothTables)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
        QDir().mkpath(dataDir());
        pajak::aliases::set({QStringLiteral("ZR"), QStringLiteral("sqlite"), dataDir()});
        if (tables == BothTables) {
            for (const auto& def : pajak::schema::all())
                pajak::schema::create(dataDir(), def);
        }
    }

    QString dataDir() const { return dir_.filePath(QStringLiteral("ZR")); }
    QString tableFile(const QString& name) const { return dataDir() + QLatin1Char('/') + name; }

private:
    QTemporaryDir dir_;
};
