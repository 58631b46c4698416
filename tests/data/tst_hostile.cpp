// Hostile input at the data layer: texts a field refuses (control characters, text
// direction overrides) and texts it keeps exactly (emoji, combining marks); identifiers with
// quotes in them, which must stay identifiers.

#include "Fixture.h"

#include "data/Table.h"

#include <QTest>

using namespace pajak;
using fixture::errorOf;

class TstHostile : public QObject {
    Q_OBJECT
private slots:
    void refusedTexts_data();
    void refusedTexts();
    void keptTexts_data();
    void keptTexts();
    void passwordFieldRefusesControlCharacters();
    void quotedIdentifiers();
};

void TstHostile::refusedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString control = QStringLiteral("Field 'NPWP' contains a control character");
    const QString bidi = QStringLiteral("Field 'NPWP' contains a text direction control character");
    QTest::newRow("NUL") << (QStringLiteral("12") + QChar(u'\0') + QStringLiteral("34")) << control;
    QTest::newRow("newline") << QStringLiteral("12\n34") << control;
    QTest::newRow("carriage return") << QStringLiteral("12\r") << control;
    QTest::newRow("tab") << QStringLiteral("\t1234") << control;
    QTest::newRow("escape") << QStringLiteral("1\x1b[31m") << control;
    QTest::newRow("unit separator") << QStringLiteral("1\x1f") << control;
    QTest::newRow("DEL") << QStringLiteral("1\x7f") << control;
    QTest::newRow("C1 NEL") << QString::fromUtf16(u"1\u0085") << control;
    QTest::newRow("C1 CSI") << QString::fromUtf16(u"1\u009b") << control;
    QTest::newRow("LRE") << QString::fromUtf16(u"\u202a1") << bidi;
    QTest::newRow("RLO") << QString::fromUtf16(u"1\u202e2") << bidi;
    QTest::newRow("PDF") << QString::fromUtf16(u"1\u202c") << bidi;
    QTest::newRow("LRI") << QString::fromUtf16(u"\u20661") << bidi;
    QTest::newRow("PDI") << QString::fromUtf16(u"1\u2069") << bidi;
    // Past the width: refused all the same, not cut away silently.
    QTest::newRow("beyond the width") << QStringLiteral("123456789012345\n") << control;
}

// Refused with the field's name; the pending record keeps what it held and nothing of the
// refused text is stored.
void TstHostile::refusedTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    t.Append();
    t.Fields(0)->setAsString("1");
    QString kind;
    QCOMPARE(errorOf([&] { t.Fields(0)->setAsString(text); }, &kind), expected);
    QCOMPARE(kind, QString("EDatabaseError"));
    QCOMPARE(errorOf([&] { t.SetFieldText(0, text); }), expected);
    QCOMPARE(t.Fields(0)->AsString(), QString("1"));
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    t.Post();
    QCOMPARE(loc.taxpayersInOrder(), QStringList("1||"));
}

void TstHostile::keptTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("emoji") << QString::fromUtf16(u"Ana \U0001F600\U0001F1EE\U0001F1E9");
    QTest::newRow("combining marks") << QString::fromUtf16(u"Jose\u0301 n\u0303");
    QTest::newRow("zero width joiner") << QString::fromUtf16(u"\U0001F468\u200D\U0001F469");
    QTest::newRow("right-to-left script") << QString::fromUtf16(u"\u0645\u062D\u0645\u062F");
    QTest::newRow("directional marks") << QString::fromUtf16(u"a\u200Eb\u200Fc");
    QTest::newRow("quotes and SQL") << QStringLiteral("'); DROP --\"");
    QTest::newRow("no-break space") << QString::fromUtf16(u"a\u00A0b");
}

void TstHostile::keptTexts()
{
    QFETCH(QString, text);
    fixture::Location loc;
    {
        TTable t;
        fixture::openTaxpayers(t);
        t.Append();
        t.Fields(0)->setAsString("1");
        t.Fields(1)->setAsString(text);
        t.Post();
        QCOMPARE(t.Fields(1)->AsString(), TField::cutText(text, 15));
    }
    const QStringList stored = fixture::query(loc.path(), "SELECT \"Nama Wajib Pajak\" FROM tWajibPajak");
    QCOMPARE(stored, QStringList(TField::cutText(text, 15)));
    TTable again;
    fixture::openTaxpayers(again);
    QCOMPARE(again.Fields(1)->AsString(), TField::cutText(text, 15));
}

void TstHostile::passwordFieldRefusesControlCharacters()
{
    fixture::Location loc;
    TTable t;
    fixture::addUserFields(t);
    fixture::point(t, "tUser.db");
    t.Open();
    t.Append();
    QCOMPARE(errorOf([&] { t.Fields(2)->setAsString("abc\ndef"); }), QString("Field 'Password' contains a control character"));
    QCOMPARE(t.Fields(2)->AsString(), QString());
    t.Fields(2)->setAsString(QString::fromUtf16(u"k\u00F6nig\U0001F511"));
    QVERIFY(TPasswordField::matches(t.Fields(2)->AsString(), QString::fromUtf16(u"k\u00F6nig\U0001F511"), 10));
}

// A table file whose table and column names hold double quotes: each identifier stays one
// identifier, so the view opens, stores and reads back. Pasting a name unquoted, or quoting
// it without doubling the quote inside, breaks every statement.
void TstHostile::quotedIdentifiers()
{
    fixture::Location loc;
    const QString file = QStringLiteral("t\"Odd.db");
    QCOMPARE(fixture::exec(loc.path(file), "CREATE TABLE \"t\"\"Odd\" (\"Na\"\"ma\" VARCHAR(10) PRIMARY KEY, "
                                           "\"x\"\" FROM y --\" VARCHAR(5))"),
             QString());
    {
        TTable t;
        fixture::point(t, file);
        t.Open();
        QCOMPARE(t.FieldCount(), 2);
        QCOMPARE(t.Fields(0)->FieldName(), QString("Na\"ma"));
        QCOMPARE(t.Fields(1)->FieldName(), QString("x\" FROM y --"));
        for (const char* key : {"b", "a"}) {
            t.Append();
            t.Fields(0)->setAsString(key);
            t.Fields(1)->setAsString("v");
            t.Post();
        }
        t.Edit();
        t.Fields(1)->setAsString("w");
        t.Post();
        QCOMPARE(fixture::viewRows(t), QStringList({"a|w", "b|v"}));
    }
    QCOMPARE(fixture::query(loc.path(file), "SELECT * FROM \"t\"\"Odd\" ORDER BY 1"), QStringList({"a|w", "b|v"}));
}

QTEST_GUILESS_MAIN(TstHostile)
#include "tst_hostile.moc"
