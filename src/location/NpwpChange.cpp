#include "location/NpwpChange.h"

#include "data/Exception.h"
#include "data/Rules.h"
#include "data/Text.h"
#include "data/Upkeep.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <memory>

namespace pajak::npwpchange {

namespace {

// The fields of one CSV line: separated by commas or semicolons, each possibly in double
// quotes with its quotes doubled. Nullopt when a quote is left open.
std::optional<QStringList> fields(const QString& line)
{
    QStringList out;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
            out << field.trimmed();
            field.clear();
        } else {
            field += c;
        }
    }
    if (quoted) return std::nullopt;
    out << field.trimmed();
    return out;
}

bool hasDigit(const QString& text)
{
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return true;
    return false;
}

} // namespace

QList<Change> read(const QString& path, bool prefixZero)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw EDBEngineError(text("Cannot read %1: %2").arg(path, file.errorString()));
    QString all = QString::fromUtf8(file.readAll());
    if (all.startsWith(QChar(0xFEFF))) all.remove(0, 1);
    const QStringList lines = all.split(QLatin1Char('\n'));
    QList<Change> changes;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].endsWith(QLatin1Char('\r')) ? lines[i].chopped(1) : lines[i];
        if (line.trimmed().isEmpty()) continue;
        const std::optional<QStringList> f = fields(line);
        const int n = i + 1;
        if (!f) throw EDBEngineError(text("%1, line %2: a quote is not closed; nothing was changed").arg(path).arg(n));
        if (prefixZero) {
            if (f->size() != 1) throw EDBEngineError(text("%1, line %2: expected one NPWP; nothing was changed").arg(path).arg(n));
            const std::optional<QString> digits = rules::normalised(rules::Rule::Npwp, f->first(), 16);
            if (!digits || digits->size() != 15)
                throw EDBEngineError(
                    text("%1, line %2: '%3' is not an NPWP of 15 digits; nothing was changed").arg(path).arg(n).arg(f->first()));
            changes << Change{f->first(), QLatin1Char('0') + *digits, n};
            continue;
        }
        if (f->size() != 2)
            throw EDBEngineError(text("%1, line %2: expected two fields, the old NPWP and the new one; nothing was changed").arg(path).arg(n));
        if (changes.isEmpty() && !hasDigit(line)) continue; // a header
        changes << Change{f->at(0), f->at(1), n};
    }
    return changes;
}

qint64 apply(const QString& alias, const QList<Change>& changes, const QString& origin)
{
    // Where the changes are stored: the taxpayers' table of one location, inside the one
    // transaction the list is applied in.
    const std::unique_ptr<upkeep::NpwpRegister> reg = upkeep::open(alias)->npwpRegister();

    const int width = reg->npwpWidth();
    QSet<QString> olds, news;
    QList<QPair<QString, QString>> updates;
    for (const Change& c : changes) {
        const auto refuse = [&](const QString& why) {
            throw EDBEngineError(text("%1, line %2: %3; nothing was changed").arg(origin).arg(c.line).arg(why));
        };
        // The old NPWP as stored: its digits, else as given (a record an older program stored
        // with its dots is found all the same).
        QString from = rules::normalised(rules::Rule::Npwp, c.oldNpwp, width).value_or(c.oldNpwp);
        if (from != c.oldNpwp && !reg->holds(from) && reg->holds(c.oldNpwp)) from = c.oldNpwp;
        const std::optional<QString> to = rules::normalised(rules::Rule::Npwp, c.newNpwp, width);
        if (!to) refuse(text("the new NPWP '%1': %2").arg(c.newNpwp, rules::refusal(rules::Rule::Npwp, QStringLiteral("NPWP"), width)));
        if (width > 0 && to->size() > width)
            refuse(text("the new NPWP '%1' has %2 digits; field NPWP of this location holds %3 (widen it with: pajak-data upgrade)")
                       .arg(*to)
                       .arg(to->size())
                       .arg(width));
        if (olds.contains(from)) refuse(text("the old NPWP '%1' is in the file twice").arg(from));
        if (news.contains(*to)) refuse(text("the new NPWP '%1' is in the file twice").arg(*to));
        if (!reg->holds(from)) refuse(text("no taxpayer has the old NPWP '%1'").arg(from));
        if (reg->holds(*to)) refuse(text("a taxpayer with the new NPWP '%1' is already stored").arg(*to));
        olds.insert(from);
        news.insert(*to);
        updates << qMakePair(from, *to);
    }
    // Only once every line passed: a new NPWP that is another line's old one was refused
    // above as already stored, so the order of the updates cannot matter.
    for (const auto& [from, to] : std::as_const(updates)) reg->change(from, to);
    reg->commit();
    return updates.size();
}

} // namespace pajak::npwpchange
