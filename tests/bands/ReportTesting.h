#pragma once
// Helpers for report tests: taxpayer rows written straight into a table file, and the text
// of a rendered PDF as pdftotext reads it (lines per page, and words with their boxes).

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextDocumentFragment>

#include <sqlite3.h>

struct TaxpayerRow {
    QString npwp, nama, jumlah;
};

// Inserts `rows` into tWajibPajak.db at `file` in one transaction (fast, for many rows).
inline bool insertTaxpayers(const QString& file, const QList<TaxpayerRow>& rows)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO \"tWajibPajak\" VALUES (?, ?, ?)", -1, &st, nullptr) == SQLITE_OK;
    for (const TaxpayerRow& r : rows) {
        if (!ok) break;
        const QByteArray a = r.npwp.toUtf8(), b = r.nama.toUtf8(), c = r.jumlah.toUtf8();
        sqlite3_bind_text(st, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, c.constData(), int(c.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// `count` taxpayers numbered from 1, NPWP "R0001"..., stored in reverse so that only the
// key puts them in order.
inline QList<TaxpayerRow> numberedTaxpayers(int count)
{
    QList<TaxpayerRow> rows;
    for (int i = count; i >= 1; --i)
        rows << TaxpayerRow{QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Wajib %1").arg(i),
                            QString::number(i * 37)};
    return rows;
}

inline QByteArray runPdftotext(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

// Each page's non-empty lines in reading order, runs of blanks made single.
inline QList<QStringList> pdfPages(const QString& pdf)
{
    const QString text = QString::fromUtf8(runPdftotext({QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
    QStringList pages = text.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    QList<QStringList> result;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& page : pages) {
        QStringList lines;
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            const QString simple = line.simplified();
            if (!simple.isEmpty()) lines << simple;
        }
        result << lines;
    }
    return result;
}

struct PdfWord {
    QString text;
    QRectF box; // in points from the page's top-left corner
};

// Lines of one page: words on the same top edge joined, left to right.
struct PdfLine {
    QString text;
    QRectF box;
};

inline QList<QList<PdfWord>> pdfWords(const QString& pdf)
{
    const QString xml = QString::fromUtf8(runPdftotext({QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    static const QRegularExpression token(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<QList<PdfWord>> pages;
    for (auto it = token.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            pages.append(QList<PdfWord>());
            continue;
        }
        if (pages.isEmpty()) continue;
        const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        pages.last() << PdfWord{QTextDocumentFragment::fromHtml(m.captured(5)).toPlainText(), box};
    }
    return pages;
}

inline QList<PdfLine> pdfLines(const QList<PdfWord>& words)
{
    QList<PdfLine> lines;
    for (const PdfWord& w : words) {
        bool joined = false;
        for (PdfLine& l : lines) {
            // Words of one box share their top edge; boxes of one band share it too.
            if (qAbs(l.box.top() - w.box.top()) < 0.5 && w.box.left() - l.box.right() < 6.0 && w.box.left() > l.box.left()) {
                l.text += QLatin1Char(' ') + w.text;
                l.box = l.box.united(w.box);
                joined = true;
                break;
            }
        }
        if (!joined) lines << PdfLine{w.text, w.box};
    }
    return lines;
}

// The first line of `page` whose text is `text`; a null box when there is none.
inline PdfLine findLine(const QList<PdfWord>& page, const QString& text)
{
    for (const PdfLine& l : pdfLines(page))
        if (l.text == text) return l;
    return {};
}

inline double mmToPt(double mm) { return mm * 72.0 / 25.4; }
