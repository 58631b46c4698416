#pragma once
// The register's accepted and refused inputs for an NPWP and an amount, one table for every
// way in (the dialogs, import, copy): what is typed or read, and what is stored (empty for a
// refusal).

#include <QList>
#include <QMetaType>
#include <QString>

namespace inputs {

struct Case {
    const char* name;
    bool npwp;      // the NPWP's case; otherwise the amount's
    QString text;   // as typed, or as an old file or another location holds it
    QString stored; // as stored; empty when refused
    // What an entry dialog names of a refused amount beyond the rule: the character that is
    // no digit, or the text with its 0 in front; empty when it names the rule only.
    QString stray = {};
    QString leadingZero = {};
    bool accepted() const { return !stored.isEmpty(); }
};

// An NPWP and an amount that pass, for the other field of a case.
inline const QString kNpwp = QStringLiteral("098765432109876");
inline const QString kAmount = QStringLiteral("500");

inline QList<Case> cases()
{
    return {
        {"NPWP printed form", true, QStringLiteral("01.234.567.8-901.000"), QStringLiteral("012345678901000")},
        {"NPWP 15 digits", true, QStringLiteral("012345678901000"), QStringLiteral("012345678901000")},
        {"NPWP 16 digits", true, QStringLiteral("3201234567890001"), QStringLiteral("3201234567890001")},
        {"NPWP separators elsewhere", true, QStringLiteral("0123 4567-8901.000"), QStringLiteral("012345678901000")},
        {"NPWP 14 digits", true, QStringLiteral("01234567890100"), {}},
        {"NPWP 17 digits", true, QStringLiteral("01.234.567.8-901.00000"), {}},
        {"NPWP letters", true, QStringLiteral("ABCDEFGHIJ"), {}},
        {"NPWP empty", true, QString(), {}},
        {"NPWP only spaces and dots", true, QStringLiteral(" . - "), {}},
        {"NPWP a full-width digit", true, QStringLiteral("01234567890100") + QChar(0xFF10), {}},
        {"amount thousands dots", false, QStringLiteral("1.250.000"), QStringLiteral("1250000")},
        {"amount spaces around", false, QStringLiteral(" 12 "), QStringLiteral("12")},
        {"amount zero", false, QStringLiteral("0"), QStringLiteral("0")},
        {"amount 7 digits", false, QStringLiteral("9999999"), QStringLiteral("9999999")},
        {"amount a letter inside", false, QStringLiteral("12a50"), {}, QStringLiteral("a")},
        {"amount a sign", false, QStringLiteral("-500"), {}, QStringLiteral("-")},
        {"amount empty", false, QString(), {}},
        {"amount decimal comma", false, QStringLiteral("12,50"), {}, QStringLiteral(",")},
        {"amount dot as decimal point", false, QStringLiteral("12.50"), {}},
        {"amount dots in the wrong places", false, QStringLiteral("1.2500"), {}},
        {"amount 8 digits", false, QStringLiteral("12.500.000"), {}},
        {"amount a full-width digit", false, QStringLiteral("1") + QChar(0xFF12), {}, QString(QChar(0xFF12))},
        {"amount the currency written", false, QStringLiteral("Rp 250.000"), {}, QStringLiteral("R")},
        // Typed on after a preset 0 that was not replaced.
        {"amount a 0 in front", false, QStringLiteral("0250.000"), {}, {}, QStringLiteral("0250.000")},
    };
}

} // namespace inputs

Q_DECLARE_METATYPE(inputs::Case)
