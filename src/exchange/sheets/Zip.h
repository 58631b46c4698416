#pragma once
// Internal: the entries of a zip file (XLSX and ODS are zip files of XML) through libzip,
// an entry either read whole (the small ones: a workbook's list of sheets, its styles) or
// streamed into a QXmlStreamReader a piece at a time (a sheet, which may hold millions of
// rows).

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

struct zip;
struct zip_file;

namespace pajak::sheets::detail {

class Zip {
public:
    // Throws EDBEngineError naming `path` as a `kind` ("XLSX workbook") that it is not.
    Zip(const QString& path, const QString& kind);
    ~Zip();
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool has(const QString& name) const;
    // The whole entry; throws when it is missing or damaged.
    QByteArray read(const QString& name) const;
    const QString& path() const { return path_; }
    zip* handle() const { return zip_; }

private:
    QString path_;
    zip* zip_ = nullptr;
};

// One entry streamed into an XML reader.
class ZipXml {
public:
    ZipXml(const Zip& zip, const QString& name);
    ~ZipXml();
    ZipXml(const ZipXml&) = delete;
    ZipXml& operator=(const ZipXml&) = delete;

    QXmlStreamReader xml;
    // The next token, feeding the reader more of the entry whenever it runs out. Throws
    // EDBEngineError when the entry is damaged or its XML is not well formed.
    QXmlStreamReader::TokenType next();
    qint64 done() const { return done_; }
    qint64 total() const { return total_; }

private:
    const Zip& zip_;
    QString name_;
    zip_file* file_ = nullptr;
    qint64 done_ = 0;
    qint64 total_ = -1;
    qint64 pending_ = 0; // fed since the last token
    bool ended_ = false;
    QByteArray chunk_;
};

// The value of the attribute `local` of the current element in any namespace (OOXML's
// relationship ids come in two namespaces, strict and transitional).
QString attribute(const QXmlStreamReader& xml, QLatin1StringView local);

} // namespace pajak::sheets::detail
