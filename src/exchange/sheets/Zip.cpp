#include "exchange/sheets/Zip.h"

#include "data/Exception.h"
#include "data/Text.h"

#include <QFile>

#include <zip.h>

namespace pajak::sheets::detail {

namespace {

constexpr qint64 kChunk = 1 << 16;
// The most bytes of a part read whole (a workbook's list of sheets, its styles: a few
// kilobytes in any real file), so that a hostile one costs no more memory than this.
constexpr qint64 kMaxWhole = qint64(64) << 20;
// The most bytes fed to the XML reader for one token: it holds a text or a tag whole until
// its end, however long (no sheet's is longer than a few hundred kilobytes).
constexpr qint64 kMaxToken = qint64(16) << 20;

[[noreturn]] void damaged(const QString& path, const QString& entry, const QString& why)
{
    throw EDBEngineError(text("%1 is damaged: %2 (in %3)").arg(path, why, entry));
}

} // namespace

Zip::Zip(const QString& path, const QString& kind) : path_(path)
{
    int error = 0;
    zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (zip_) return;
    if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS)
        throw EDBEngineError(
            text("%1 is not an %2 (perhaps it is locked by a password, or is another kind of file under that name)").arg(path, kind));
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    const QString why = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    throw EDBEngineError(text("Cannot read %1: %2").arg(path, why));
}

Zip::~Zip()
{
    if (zip_) zip_discard(zip_);
}

bool Zip::has(const QString& name) const { return zip_name_locate(zip_, name.toUtf8().constData(), 0) >= 0; }

QByteArray Zip::read(const QString& name) const
{
    QByteArray all;
    zip_file* f = zip_fopen(zip_, name.toUtf8().constData(), 0);
    if (!f) damaged(path_, name, text("the part is missing"));
    char buffer[kChunk];
    for (;;) {
        const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
        if (n < 0) {
            const QString why = QString::fromUtf8(zip_error_strerror(zip_file_get_error(f)));
            zip_fclose(f);
            damaged(path_, name, why);
        }
        if (n == 0) break;
        if (all.size() + n > kMaxWhole) {
            zip_fclose(f);
            damaged(path_, name, text("the part is longer than %1 bytes").arg(kMaxWhole));
        }
        all.append(buffer, qsizetype(n));
    }
    zip_fclose(f);
    return all;
}

ZipXml::ZipXml(const Zip& zip, const QString& name) : zip_(zip), name_(name)
{
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip.handle(), utf8.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) total_ = qint64(st.size);
    file_ = zip_fopen(zip.handle(), utf8.constData(), 0);
    if (!file_) damaged(zip.path(), name, text("the part is missing"));
    chunk_.resize(kChunk);
}

ZipXml::~ZipXml()
{
    if (file_) zip_fclose(file_);
}

QXmlStreamReader::TokenType ZipXml::next()
{
    for (;;) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t != QXmlStreamReader::Invalid) {
            pending_ = 0;
            return t;
        }
        if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || ended_) damaged(zip_.path(), name_, xml.errorString());
        const zip_int64_t n = zip_fread(file_, chunk_.data(), chunk_.size());
        if (n < 0) damaged(zip_.path(), name_, QString::fromUtf8(zip_error_strerror(zip_file_get_error(file_))));
        if (n == 0) {
            ended_ = true;
            continue; // the reader tells whether the document was whole
        }
        done_ += n;
        pending_ += n;
        if (pending_ > kMaxToken) damaged(zip_.path(), name_, text("a text or a tag longer than %1 bytes").arg(kMaxToken));
        xml.addData(QByteArray(chunk_.constData(), qsizetype(n)));
    }
}

QString attribute(const QXmlStreamReader& xml, QLatin1StringView local)
{
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == local) return a.value().toString();
    return {};
}

} // namespace pajak::sheets::detail
