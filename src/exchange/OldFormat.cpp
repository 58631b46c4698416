#include "exchange/OldFormat.h"

#include "data/Exception.h"
#include "data/OldTableHeader.h"
#include "data/Text.h"
#include "data/files/LibraryQuiet.h"

#include <QFile>
#include <QFileInfo>

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <iconv.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pajak::oldformat {

using namespace header;

namespace {

// Walks the chain of data blocks from the first, reading each block's own header only: every
// block in range and met once, each holding a possible number of records, and all of them
// together the header's count. Returns what is wrong, empty when the chain is sound. Done
// before the file is given to pxlib, whose own walk at opening does not stop on a cycle.
QString checkChain(int fd, const Header& h)
{
    if (h.records == 0) return {};
    std::vector<bool> seen(size_t(h.fileBlocks) + 1, false);
    qint64 counted = 0;
    for (int block = h.firstBlock; block != 0;) {
        if (block < 1 || block > h.fileBlocks) return pajak::text("its chain of blocks leads out of the file");
        if (seen[size_t(block)]) return pajak::text("its chain of blocks runs in a circle");
        seen[size_t(block)] = true;
        unsigned char head[kBlockHeader];
        const off_t at = off_t(h.headerSize) + off_t(block - 1) * h.blockSize;
        if (::pread(fd, head, sizeof head, at) != ssize_t(sizeof head)) return pajak::text("block %1 cannot be read").arg(block);
        const int last = int(qint16(u16(head, 4)));
        if (last >= 0) {
            if (last % h.recordSize != 0 || kBlockHeader + last + h.recordSize > h.blockSize)
                return pajak::text("block %1 has an impossible record count").arg(block);
            counted += last / h.recordSize + 1;
        }
        block = int(u16(head, 0));
    }
    if (counted != h.records) return pajak::text("its blocks hold %1 records, its header says %2").arg(counted).arg(h.records);
    return {};
}

void silent(pxdoc_t*, int, const char*, void*) {}

// pxlib's opening of an encrypted file walks the blocks it decrypts, and on a damaged file
// that walk may not end. It is tried first in a child process that gets a few seconds, and
// a tenth of a second more per megabyte (a sound file is walked many times faster); true
// when it opened the file in time.
bool opensInTime(int fd)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return true; // no probe possible: open it as it is
    if (pid == 0) {
        // A walk without end must not outlive the command: ended when the command is (killed,
        // or stopped by a script's time limit), which would otherwise leave it spinning.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        // pxlib prints what it finds wrong in a damaged file: the command's output is not its.
        if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        FILE* fp = ::fdopen(::dup(fd), "rb");
        pxdoc_t* px = fp ? PX_new3(silent, nullptr, nullptr, nullptr, nullptr) : nullptr;
        if (px) PX_set_parameter(px, "warning", "false");
        ::_exit(px && PX_open_fp(px, fp) == 0 ? 0 : 1);
    }
    struct stat st {};
    const qint64 size = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    const qint64 limit = 3000 + size / 10000; // milliseconds
    for (qint64 waited = 0; waited < limit; waited += 10) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) return true;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

QString typeName(int type)
{
    switch (type) {
    case pxfAlpha: return QStringLiteral("Alpha");
    case pxfDate: return QStringLiteral("Date");
    case pxfShort: return QStringLiteral("Short");
    case pxfLong: return QStringLiteral("Long");
    case pxfCurrency: return QStringLiteral("Money");
    case pxfNumber: return QStringLiteral("Number");
    case pxfLogical: return QStringLiteral("Logical");
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb: return QStringLiteral("Memo");
    case pxfBLOb:
    case pxfOLE:
    case pxfGraphic: return QStringLiteral("Binary");
    case pxfTime: return QStringLiteral("Time");
    case pxfTimestamp: return QStringLiteral("Timestamp");
    case pxfAutoInc: return QStringLiteral("Autoincrement");
    case pxfBCD: return QStringLiteral("BCD");
    case pxfBytes: return QStringLiteral("Bytes");
    default: return pajak::text("type %1").arg(type);
    }
}

// A single-byte code page as a table from byte to character, made once through iconv.
struct CodePage {
    std::array<char32_t, 256> chars{};
    std::array<bool, 256> defined{};

    // Empty when the code page is usable, else why not.
    QString load(int number)
    {
        const QByteArray name = "CP" + QByteArray::number(number);
        iconv_t cd = iconv_open("UTF-32LE", name.constData());
        if (cd == iconv_t(-1)) return pajak::text("its code page %1 is not known to this system").arg(number);
        for (int b = 0; b < 256; ++b) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char in = char(b);
            char out[8];
            char* inp = &in;
            char* outp = out;
            size_t inLeft = 1, outLeft = sizeof out;
            const size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
            if (rc == size_t(-1) && errno == EINVAL) {
                iconv_close(cd);
                return pajak::text("its code page %1 is not a single-byte code page").arg(number);
            }
            if (rc == size_t(-1) || outLeft != sizeof out - 4) continue; // a byte the page leaves undefined
            defined[size_t(b)] = true;
            chars[size_t(b)] = char32_t(quint32(quint8(out[0])) | quint32(quint8(out[1])) << 8 | quint32(quint8(out[2])) << 16
                                        | quint32(quint8(out[3])) << 24);
        }
        iconv_close(cd);
        return {};
    }

    // `bytes` up to the first NUL; `bad` gets the first byte the page leaves undefined (or -1).
    QString decode(const char* bytes, int width, int* bad) const
    {
        QString s;
        s.reserve(width);
        if (bad) *bad = -1;
        for (int i = 0; i < width && bytes[i] != '\0'; ++i) {
            const auto b = size_t(quint8(bytes[i]));
            if (!defined[b]) {
                if (bad && *bad < 0) *bad = int(b);
                s += QChar(QChar::ReplacementCharacter);
                continue;
            }
            const char32_t c = chars[b];
            if (c < 0x10000)
                s += QChar(char16_t(c));
            else
                s += QString::fromUcs4(&c, 1);
        }
        return s;
    }
};

} // namespace

struct ParadoxReader::Impl {
    QString path;
    int fd = -1;
    FILE* fp = nullptr;
    pxdoc_t* px = nullptr;
    QString pxError;

    Header header;
    QList<Field> fields;
    QList<int> offsets;
    int codePage = 0;
    CodePage page;

    // Reading: the blocks are walked in their chain; an encrypted file goes through pxlib.
    bool encrypted = false;
    std::vector<char> block;
    int nextBlock = 0;
    int blocksSeen = 0;
    int inBlock = 0;  // records in the block held
    int blockPos = 0; // the next of them
    qint64 delivered = 0;
    std::vector<char> record;

    [[noreturn]] void damaged(const QString& why) const
    {
        throw EDBEngineError(pajak::text("Old table file %1 is damaged: %2").arg(path, why));
    }

    static void onError(pxdoc_t*, int type, const char* msg, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        if (type != PX_Warning && self->pxError.isEmpty()) self->pxError = QString::fromLocal8Bit(msg);
    }

    void open()
    {
        fd = openReadOnly(path);
        if (fd < 0)
            throw EDBEngineError(pajak::text("Cannot open old table file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw EDBEngineError(pajak::text("Old table file %1 is not a file").arg(path));

        const QString wrong = parseHeader(headBytes(fd), header);
        if (!wrong.isEmpty())
            throw EDBEngineError(pajak::text("File %1 is not a table file of the old format (Paradox): %2").arg(path, wrong));
        // Every block the header counts must be there: a file cut short is refused whole.
        const qint64 expected = qint64(header.headerSize) + qint64(header.fileBlocks) * header.blockSize;
        if (qint64(st.st_size) < expected)
            damaged(pajak::text("it is %1 bytes long, its header needs %2 (the file was cut short)").arg(st.st_size).arg(expected));
        if (header.records > 0 && (header.firstBlock < 1 || header.firstBlock > header.fileBlocks))
            damaged(pajak::text("its first block is out of range"));
        const qint64 capacity = qint64(header.fileBlocks) * ((header.blockSize - kBlockHeader) / header.recordSize);
        if (header.records > capacity) damaged(pajak::text("its header counts more records than its blocks hold"));
        // Encrypted blocks hide their headers too; pxlib decrypts them as it reads. Plain
        // blocks under a header that says "encrypted" are a damaged header: pxlib would
        // decrypt them into a chain without end.
        const QString chain = checkChain(fd, header);
        if (!header.encrypted && !chain.isEmpty()) damaged(chain);
        if (header.encrypted && chain.isEmpty()) damaged(pajak::text("its header says it is encrypted, but its blocks are not"));
        if (header.encrypted && !opensInTime(fd)) damaged(pajak::text("its encrypted blocks do not form a table"));

        // pxlib reads the header's names and code page, and decrypts where it must.
        fp = ::fdopen(::dup(fd), "rb");
        if (!fp) throw EDBEngineError(pajak::text("Cannot open old table file %1: out of memory").arg(path));
        px = PX_new3(&Impl::onError, nullptr, nullptr, nullptr, this);
        if (!px) throw EDBEngineError(pajak::text("Cannot open old table file %1: out of memory").arg(path));
        PX_set_parameter(px, "warning", "false");
        // pxlib prints some of what it finds wrong itself: the command's output is not its.
        const int opened = [&] {
            const files::LibraryQuiet quietOut(STDOUT_FILENO), quietErr(STDERR_FILENO);
            return PX_open_fp(px, fp);
        }();
        if (opened < 0) damaged(pxError.isEmpty() ? pajak::text("its header cannot be read") : pxError);
        const pxhead_t* head = px->px_head;
        if (!head || head->px_numfields != header.types.size() || head->px_recordsize != header.recordSize)
            damaged(pajak::text("its header is inconsistent"));
        codePage = head->px_doscodepage > 0 ? head->px_doscodepage : 437;
        const QString pageProblem = page.load(codePage);
        if (!pageProblem.isEmpty()) throw EDBEngineError(pajak::text("Cannot read old table file %1: %2").arg(path, pageProblem));
        encrypted = head->px_encryption != 0;

        int offset = 0;
        for (int i = 0; i < header.types.size(); ++i) {
            const pxfield_t& f = head->px_fields[i];
            Field field;
            const char* raw = f.px_fname ? f.px_fname : "";
            field.name = page.decode(raw, int(std::strlen(raw)), nullptr);
            field.text = header.types[i] == pxfAlpha;
            field.typeName = typeName(header.types[i]);
            field.width = header.widths[i];
            fields << field;
            offsets << offset;
            offset += header.widths[i];
        }
        record.resize(size_t(header.recordSize));
        block.resize(size_t(header.blockSize));
        nextBlock = header.firstBlock;
    }

    void close()
    {
        if (px) {
            PX_close(px);
            PX_delete(px);
        }
        if (fp) std::fclose(fp);
        if (fd >= 0) ::close(fd);
        px = nullptr;
        fp = nullptr;
        fd = -1;
    }

    // Loads the next block of the chain that holds records; false at the chain's end.
    bool loadBlock()
    {
        while (nextBlock != 0) {
            if (nextBlock < 1 || nextBlock > header.fileBlocks || ++blocksSeen > header.fileBlocks)
                damaged(pajak::text("its chain of blocks is broken"));
            const off_t at = off_t(header.headerSize) + off_t(nextBlock - 1) * header.blockSize;
            const ssize_t got = ::pread(fd, block.data(), block.size(), at);
            if (got != ssize_t(block.size())) damaged(pajak::text("block %1 cannot be read").arg(nextBlock));
            const auto* p = reinterpret_cast<const unsigned char*>(block.data());
            const int number = nextBlock;
            nextBlock = int(u16(p, 0));
            const int last = int(qint16(u16(p, 4)));
            if (last < 0) continue; // an empty block
            if (last % header.recordSize != 0 || kBlockHeader + last + header.recordSize > header.blockSize)
                damaged(pajak::text("block %1 has an impossible record count").arg(number));
            inBlock = last / header.recordSize + 1;
            blockPos = 0;
            return true;
        }
        return false;
    }

    const char* nextRecord()
    {
        if (encrypted) {
            if (delivered >= header.records) return nullptr;
            if (!PX_get_record(px, int(delivered), record.data()))
                damaged(pxError.isEmpty() ? pajak::text("record %1 cannot be read").arg(delivered + 1) : pxError);
            return record.data();
        }
        if (blockPos >= inBlock && !loadBlock()) {
            if (delivered != header.records)
                damaged(pajak::text("its blocks hold %1 records, its header says %2").arg(delivered).arg(header.records));
            return nullptr;
        }
        if (delivered >= header.records) damaged(pajak::text("its blocks hold more records than its header says (%1)").arg(header.records));
        return block.data() + kBlockHeader + qsizetype(blockPos++) * header.recordSize;
    }
};

ParadoxReader::ParadoxReader(const QString& path) : d(std::make_unique<Impl>())
{
    d->path = path;
    try {
        d->open();
    } catch (...) {
        d->close();
        throw;
    }
}

ParadoxReader::~ParadoxReader() { d->close(); }

const QString& ParadoxReader::path() const { return d->path; }
const QList<Field>& ParadoxReader::fields() const { return d->fields; }
qint64 ParadoxReader::recordCount() const { return d->header.records; }
int ParadoxReader::codePage() const { return d->codePage; }

bool ParadoxReader::next(QStringList& texts)
{
    const char* rec = d->nextRecord();
    if (!rec) return false;
    ++d->delivered;
    texts.resize(d->fields.size());
    for (int i = 0; i < d->fields.size(); ++i) {
        if (!d->fields[i].text) {
            texts[i].clear();
            continue;
        }
        int bad = -1;
        texts[i] = d->page.decode(rec + d->offsets[i], d->fields[i].width, &bad);
        if (bad >= 0)
            d->damaged(pajak::text("record %1, field '%2' holds byte 0x%3, which code page %4 does not define")
                           .arg(d->delivered)
                           .arg(d->fields[i].name)
                           .arg(bad, 2, 16, QLatin1Char('0'))
                           .arg(d->codePage));
    }
    return true;
}

} // namespace pajak::oldformat
