/*
 * Recognises a Paradox table file from the bytes at its start and words the message for a file
 * that SQLite will not accept. The head of the file is read in one go and parsed in memory, each
 * value being checked before later ones are derived from it. The parser answers with a reason for
 * refusal, and an empty reason means the header is consistent.
 */
#include "data/OldTableHeader.h"

#include "data/Text.h"

#include <QFile>

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <fcntl.h>
#include <unistd.h>

namespace pajak::oldformat {
namespace header {

// Fills `h` as it goes, so after a refusal it is only partly set. Types and widths are appended,
// which is why `h` must be fresh for each call.
QString parseHeader(const QByteArray& bytes, Header& h)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = int(bytes.size());
    if (n < kShortHeader) return pajak::text("it is shorter than a header");
    h.recordSize = int(u16(p, kRecordSize));
    h.headerSize = int(u16(p, kHeaderSize));
    const unsigned type = u8(p, kFileType);
    const unsigned blockK = u8(p, kBlockSizeK);
    const unsigned version = u8(p, kVersion);
    const int fields = int(u16(p, kFieldCount));
    if (type != pxfFileTypIndexDB && type != pxfFileTypNonIndexDB) return pajak::text("it is not a data table");
    if (blockK != 1 && blockK != 2 && blockK != 3 && blockK != 4 && blockK != 8 && blockK != 16 && blockK != 32)
        return pajak::text("its block size is not one of the format's");
    if (version < 3 || version > 12) return pajak::text("its version is not one of the format's");
    if (fields < 1 || fields > 255) return pajak::text("its field count is out of range");
    // The field descriptions, two bytes each (type, then width), start at an offset that depends
    // on the version. Three fields need 6 bytes from there on: the next line tests the size the
    // header claims, the one after it the bytes really read.
    const int descriptions = version >= 5 ? kLongHeader : kShortHeader;
    if (h.headerSize < descriptions + 2 * fields) return pajak::text("its header is too short for its fields");
    if (n < descriptions + 2 * fields) return pajak::text("it is cut off inside its header");
    int sum = 0;
    for (int i = 0; i < fields; ++i) {
        const int t = int(u8(p, descriptions + 2 * i));
        const int w = int(u8(p, descriptions + 2 * i + 1));
        if (t < pxfAlpha || t > pxfNumTypes || w == 0) return pajak::text("field %1 has no valid type").arg(i + 1);
        h.types << t;
        h.widths << w;
        sum += w;
    }
    // Widths of 10, 8 and 4 need a record size of exactly 22. This cross-check turns away files
    // whose single bytes happen to look plausible.
    if (h.recordSize == 0 || sum != h.recordSize) return pajak::text("its record size does not match its fields");
    h.blockSize = int(blockK) * 1024;
    // A block size byte of 2 gives 2048 bytes, and one whole record must fit in what the block's
    // own header leaves.
    if (h.recordSize > h.blockSize - kBlockHeader) return pajak::text("its records do not fit its blocks");
    h.records = qint64(u32(p, kRecordCount));
    h.fileBlocks = int(u16(p, kFileBlocks));
    h.firstBlock = int(u16(p, kFirstBlock));
    // A 4.0 or later file keeps its key in the extended header and marks the old place with
    // a fixed pattern; anything else there is damage, on which pxlib would "decrypt" noise.
    const quint32 oldPlace = u32(p, kEncryption3);
    if (version >= 5) {
        if (oldPlace != 0 && oldPlace != kKeyElsewhere) return pajak::text("its encryption field is damaged");
        h.encrypted = u32(p, kEncryption4) != 0;
    } else {
        h.encrypted = oldPlace != 0;
    }
    return {};
}

// The buffer holds the longer header plus 255 descriptions, the most parseHeader accepts. A short
// read shrinks the result and a failed one empties it, which parseHeader then refuses as too
// short.
QByteArray headBytes(int fd)
{
    QByteArray bytes(kLongHeader + 2 * 255, '\0');
    const ssize_t got = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    bytes.resize(got > 0 ? qsizetype(got) : 0);
    return bytes;
}

// Gives a negative value on failure; otherwise the caller must close the descriptor.
int openReadOnly(const QString& path) { return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC); }

} // namespace header

using namespace header;

// False also covers a file that cannot be opened, so it does not prove that the file has another
// format.
bool isParadoxTable(const QString& path)
{
    const int fd = openReadOnly(path);
    if (fd < 0) return false;
    const QByteArray bytes = headBytes(fd);
    ::close(fd);
    Header h;
    return parseHeader(bytes, h).isEmpty();
}

// `path` is the file that is read and `shown` the name the user sees, which lets a caller test a
// private copy yet name the original.
QString notADatabaseMessage(const QString& path, const QString& shown)
{
    const QString name = shown.isEmpty() ? path : shown;
    if (isParadoxTable(path))
        return pajak::text("File %1 is a table file of the old format (Paradox), not of this program: move the old "
                           "files out of the data location into a directory of their own, run pajak-data init, then "
                           "pajak-data import DIR with that directory")
            .arg(name);
    return pajak::text("File %1 is not a table file: it is not an SQLite database").arg(name);
}

} // namespace pajak::oldformat
