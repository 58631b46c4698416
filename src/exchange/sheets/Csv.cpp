// CSV files as spreadsheets save them: RFC 4180 quoting (a field in double quotes may hold
// the separator, line breaks and doubled quotes), lines ended by CR LF, LF or CR. The
// separator is the one of ",", ";" and tab that the header line uses most (an Indonesian
// spreadsheet saves with ";"); the text is UTF-8 when every byte of the file reads as UTF-8
// (with or without a byte order mark), otherwise Windows-1252, as such a spreadsheet saves it.

#include "data/Exception.h"
#include "data/Text.h"
#include "exchange/sheets/Readers.h"

#include <QFile>
#include <QStringDecoder>

namespace pajak::sheets::detail {

namespace {

constexpr qint64 kChunk = 1 << 16;
// No field of the register is near this; a longer one is a quote left open, not a name.
constexpr qsizetype kMaxField = 1 << 16;

class CsvReader : public Reader {
public:
    explicit CsvReader(const QString& path) : file_(path)
    {
        if (!file_.open(QIODevice::ReadOnly)) throw EDBEngineError(text("Cannot read %1: %2").arg(path, file_.errorString()));
        total_ = file_.size();
        const QByteArray head = file_.peek(3);
        bom_ = head.startsWith("\xEF\xBB\xBF");
        utf8_ = bom_ || isUtf8();
        file_.seek(bom_ ? 3 : 0);
        decoder_ = utf8_ ? QStringDecoder(QStringDecoder::Utf8) : QStringDecoder("windows-1252");
        if (!decoder_.isValid()) throw EDBEngineError(text("Cannot read %1: this system has no Windows-1252 decoder").arg(path));
        fill();
        separator_ = guessSeparator();
    }

    QString origin() const override { return file_.fileName(); }
    bool namedCells() const override { return false; }
    qint64 done() const override { return file_.pos(); }
    qint64 total() const override { return total_; }
    QString note() const override
    {
        const QString encoding = bom_    ? text("read as UTF-8 (with a byte order mark)")
                                 : utf8_ ? text("read as UTF-8")
                                         : text("not UTF-8, read as Windows-1252");
        const QString separator = separator_ == QLatin1Char('\t') ? text("tab") : QStringLiteral("\"%1\"").arg(separator_);
        return text("%1; fields separated by %2").arg(encoding, separator);
    }

    bool next(Row& row) override
    {
        for (;;) {
            if (!record(row)) return false;
            if (!row.isEmpty()) return true;
        }
    }

private:
    // Whether the whole file reads as UTF-8, in one pass that keeps nothing.
    bool isUtf8()
    {
        QStringDecoder check(QStringDecoder::Utf8);
        QByteArray chunk;
        while (!(chunk = file_.read(kChunk)).isEmpty()) {
            const QString decoded = check.decode(chunk);
            if (check.hasError()) return false;
        }
        // A sequence cut off by the end of the file is not UTF-8 either.
        const QString rest = check.decode(QByteArrayView());
        return !check.hasError() && file_.error() == QFile::NoError;
    }

    void fill()
    {
        buffer_.clear();
        at_ = 0;
        const QByteArray chunk = file_.read(kChunk);
        if (chunk.isEmpty()) {
            if (file_.error() != QFile::NoError)
                throw EDBEngineError(text("Cannot read %1: %2").arg(file_.fileName(), file_.errorString()));
            eof_ = true;
            return;
        }
        buffer_ = decoder_.decode(chunk);
    }

    // The next character, or -1 at the end of the file.
    int get()
    {
        while (at_ >= buffer_.size()) {
            if (eof_) return -1;
            fill();
        }
        return buffer_.at(at_++).unicode();
    }
    int peek()
    {
        while (at_ >= buffer_.size()) {
            if (eof_) return -1;
            fill();
        }
        return buffer_.at(at_).unicode();
    }

    // The separator the header line uses most, outside quotes; ";" before "," before tab in a
    // tie, "," when it uses none (a file of one column).
    QChar guessSeparator() const
    {
        int semicolons = 0, commas = 0, tabs = 0;
        bool quoted = false;
        for (const QChar c : buffer_) {
            if (c == QLatin1Char('"')) quoted = !quoted;
            if (quoted) continue;
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) break;
            if (c == QLatin1Char(';')) ++semicolons;
            if (c == QLatin1Char(',')) ++commas;
            if (c == QLatin1Char('\t')) ++tabs;
        }
        if (semicolons == 0 && commas == 0 && tabs == 0) return QLatin1Char(',');
        if (semicolons >= commas && semicolons >= tabs) return QLatin1Char(';');
        if (commas >= tabs) return QLatin1Char(',');
        return QLatin1Char('\t');
    }

    void addProblem(Row& row, const QString& what)
    {
        if (row.problem.isEmpty()) row.problem = what;
    }

    void push(Row& row, QString& field)
    {
        row.cells.append(Cell{field.isEmpty() ? Cell::Empty : Cell::Text, field});
        field.clear();
    }

    void append(Row& row, QString& field, int c)
    {
        if (field.size() >= kMaxField) {
            addProblem(row, text("a field longer than %1 characters (is a quotation mark left open?)").arg(kMaxField));
            return;
        }
        field += QChar(char16_t(c));
    }

    // A line break: CR LF, LF or CR.
    bool lineBreak(int c)
    {
        if (c == '\r') {
            if (peek() == '\n') get();
            ++line_;
            return true;
        }
        if (c == '\n') {
            ++line_;
            return true;
        }
        return false;
    }

    bool record(Row& row)
    {
        row.cells.clear();
        row.problem.clear();
        row.line = line_;
        enum { Start, Plain, Quoted, QuoteInQuoted } state = Start;
        QString& field = field_;
        field.clear();
        bool any = false;
        for (;;) {
            const int c = get();
            if (c < 0) {
                if (!any) return false;
                if (state == Quoted) addProblem(row, text("a quotation mark opened in line %1 is never closed").arg(row.line));
                push(row, field);
                return true;
            }
            any = true;
            switch (state) {
            case Start:
                if (c == '"') {
                    state = Quoted;
                } else if (c == separator_.unicode()) {
                    push(row, field);
                } else if (lineBreak(c)) {
                    push(row, field);
                    return true;
                } else {
                    append(row, field, c);
                    state = Plain;
                }
                break;
            case Plain:
                if (c == separator_.unicode()) {
                    push(row, field);
                    state = Start;
                } else if (lineBreak(c)) {
                    push(row, field);
                    return true;
                } else {
                    if (c == '"') addProblem(row, text("a quotation mark inside a field that does not start with one"));
                    append(row, field, c);
                }
                break;
            case Quoted:
                if (c == '"') {
                    state = QuoteInQuoted;
                } else {
                    if (c == '\n' || (c == '\r' && peek() != '\n')) ++line_;
                    append(row, field, c);
                }
                break;
            case QuoteInQuoted:
                if (c == '"') {
                    append(row, field, c);
                    state = Quoted;
                } else if (c == separator_.unicode()) {
                    push(row, field);
                    state = Start;
                } else if (lineBreak(c)) {
                    push(row, field);
                    return true;
                } else {
                    addProblem(row, text("text after the closing quotation mark of a field"));
                    append(row, field, c);
                    state = Plain;
                }
                break;
            }
        }
    }

    QFile file_;
    qint64 total_ = 0;
    bool bom_ = false;
    bool utf8_ = true;
    QStringDecoder decoder_;
    QString buffer_;
    qsizetype at_ = 0;
    bool eof_ = false;
    QChar separator_ = QLatin1Char(',');
    qint64 line_ = 1;
    QString field_;
};

} // namespace

std::unique_ptr<Reader> openCsv(const QString& path) { return std::make_unique<CsvReader>(path); }

} // namespace pajak::sheets::detail
