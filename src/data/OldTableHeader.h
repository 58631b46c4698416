#pragma once
// The office's old table files (Paradox tables, as the program's first data layer kept them):
// recognising one where a table file is expected, from its header. The reader that imports
// one (src/exchange/OldFormat.h) reads the header through the same functions.

#include <QByteArray>
#include <QList>
#include <QString>

namespace pajak::oldformat {

// True when the file at `path` begins with a Paradox data table's header (a .db file of the
// old format). Reads the first bytes only; false for anything it cannot read.
bool isParadoxTable(const QString& path);

// The error for a table file SQLite refused as "not a database": names an old-format file as
// such, with what to do about it; any other file gets the plain "not an SQLite database".
// `path` is the file looked at, `shown` its name in the message (`path` when empty).
QString notADatabaseMessage(const QString& path, const QString& shown = {});

namespace header {

// The fixed part of a Paradox data table's header, little-endian.
constexpr int kRecordSize = 0x00;             // u16
constexpr int kHeaderSize = 0x02;             // u16
constexpr int kFileType = 0x04;               // u8: 0 keyed .db, 2 unkeyed .db (others are index files)
constexpr int kBlockSizeK = 0x05;             // u8: data block size in KiB
constexpr int kRecordCount = 0x06;            // u32
constexpr int kFileBlocks = 0x0C;             // u16: blocks in use
constexpr int kFirstBlock = 0x0E;             // u16: first block of the chain, numbered from 1
constexpr int kFieldCount = 0x21;             // u16
constexpr int kEncryption3 = 0x25;            // u32: not 0 when the blocks are encrypted (3.x files)
constexpr int kEncryption4 = 0x5C;            // u32: the same for 4.0 and later files
constexpr quint32 kKeyElsewhere = 0xff00ff00; // at kEncryption3 of 4.0 and later files
constexpr int kVersion = 0x39;                // u8: 3 and 4 for 3.x, 5 to 12 for 4.0 to 7
constexpr int kShortHeader = 0x58;            // field descriptions of 3.x files start here
constexpr int kLongHeader = 0x78;             // and of 4.0 and later files here
constexpr int kBlockHeader = 6;               // next u16, previous u16, offset of the last record i16

inline unsigned u8(const unsigned char* p, int at) { return p[at]; }
inline unsigned u16(const unsigned char* p, int at) { return unsigned(p[at]) | unsigned(p[at + 1]) << 8; }
inline quint32 u32(const unsigned char* p, int at) { return quint32(u16(p, at)) | quint32(u16(p, at + 2)) << 16; }

struct Header {
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;
    qint64 records = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    bool encrypted = false;
    QList<int> types;
    QList<int> widths;
};

// Parses and checks the header in `bytes` (the file's first bytes); returns what is wrong with
// it, empty when it is a sound Paradox data table header.
QString parseHeader(const QByteArray& bytes, Header& h);
// The first bytes of a file, enough for any header's field descriptions.
QByteArray headBytes(int fd);
int openReadOnly(const QString& path);

} // namespace header
} // namespace pajak::oldformat
