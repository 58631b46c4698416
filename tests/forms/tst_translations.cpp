// Every message text marked for translation in src/ and tools/ has its Indonesian text in
// translations/pajak_id.ts, with the same placeholders; the compiled file answers them.
// Run after merging new messages: scripts/check-translations.sh lists what is missing.

#include "data/Text.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

const QString kSourceDir = QStringLiteral(PAJAK_SOURCE_DIR);

// `code` with its comments blanked out, strings and line breaks kept, so that a commented
// example is not taken for a message and line numbers stay right.
QString withoutComments(const QString& code)
{
    QString out = code;
    enum { Code, String, Char, Line, Block } state = Code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == u'"')
                state = String;
            else if (c == u'\'')
                state = Char;
            else if (c == u'/' && next == u'/') {
                state = Line;
                out[i] = u' ';
            } else if (c == u'/' && next == u'*') {
                state = Block;
                out[i] = u' ';
            }
            break;
        case String:
        case Char:
            if (c == u'\\')
                ++i;
            else if ((state == String && c == u'"') || (state == Char && c == u'\''))
                state = Code;
            break;
        case Line:
            if (c == u'\n')
                state = Code;
            else
                out[i] = u' ';
            break;
        case Block:
            if (c == u'*' && next == u'/') {
                out[i] = out[i + 1] = u' ';
                ++i;
                state = Code;
            } else if (c != u'\n')
                out[i] = u' ';
            break;
        }
    }
    return out;
}

// The text a C++ string literal's body stands for (the escapes the messages use).
QString unescaped(const QString& body)
{
    QString s;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\' || i + 1 == body.size()) {
            s += body[i];
            continue;
        }
        const QChar e = body[++i];
        s += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
    }
    return s;
}

struct Use {
    QString file;
    int line;
};

// Every literal passed to text() (adjacent literals joined, as the compiler does), with where.
QMap<QString, QList<Use>> markedTexts()
{
    static const QRegularExpression call(QStringLiteral(R"re((?<![\w.>:])(?:pajak::)?text\(\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+)\))re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    QMap<QString, QList<Use>> found;
    for (const char* top : {"src", "tools"}) {
        QDirIterator it(kSourceDir + u'/' + QLatin1String(top), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString code = withoutComments(QString::fromUtf8(f.readAll()));
            for (auto m = call.globalMatch(code); m.hasNext();) {
                const auto hit = m.next();
                QString source;
                for (auto p = piece.globalMatch(hit.captured(1)); p.hasNext();) source += unescaped(p.next().captured(1));
                found[source] << Use{QDir(kSourceDir).relativeFilePath(path), int(code.left(hit.capturedStart()).count(u'\n')) + 1};
            }
        }
    }
    return found;
}

// The sources of src/ and tools/, comments blanked, by path relative to the source tree.
QMap<QString, QString> sources()
{
    QMap<QString, QString> code;
    for (const char* top : {"src", "tools"}) {
        QDirIterator it(kSourceDir + u'/' + QLatin1String(top), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                code[QDir(kSourceDir).relativeFilePath(path)] = withoutComments(QString::fromUtf8(f.readAll()));
        }
    }
    return code;
}

// A literal passed straight (or after a prefix) to an error, to the data tool's output or to
// a report's lines; its body is captured.
const QRegularExpression& raisedLiteral()
{
    // A plain literal: moc loses its way in a raw one that holds quotes and backslashes.
    static const QRegularExpression raised(QStringLiteral(
        "(?:\\b(?:E[A-Z]\\w*(?:Error|Changed)|Exception|Refused|ServerError|fail|out|usage|refuse|damaged)\\(|\\b(?:problems|notes|lines|done|report)\\s*<<)\\s*(?:\\w+\\s*,\\s*)?(?:[\\w.>\\-]+(?:\\(\\))?\\s*\\+\\s*)?QStringLiteral\\(\\s*\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    return raised;
}

struct Entry {
    QString translation;
    bool finished = false;
};

// `twice`, when given, collects the sources the file holds more than once: lrelease keeps
// one of them and warns at every build.
QMap<QString, Entry> translations(QString* error, QStringList* twice = nullptr)
{
    QMap<QString, Entry> entries;
    QFile f(kSourceDir + QStringLiteral("/translations/pajak_id.ts"));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return entries;
    }
    QXmlStreamReader xml(&f);
    QString context, source;
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"name")
            context = xml.readElementText();
        else if (xml.name() == u"source")
            source = xml.readElementText();
        else if (xml.name() == u"translation" && context == u"pajak") {
            const bool unfinished = !xml.attributes().value(QStringLiteral("type")).isEmpty();
            const QString t = xml.readElementText();
            if (twice && entries.contains(source)) *twice << source;
            entries[source] = {t, !unfinished && !t.isEmpty()};
        }
    }
    if (xml.hasError()) *error = xml.errorString();
    return entries;
}

// The numbers of the placeholders a text fills, %1 and %L1 alike, in order.
QList<int> placeholders(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("%L?(\\d{1,2})"));
    QList<int> numbers;
    for (auto m = re.globalMatch(s); m.hasNext();) numbers << m.next().captured(1).toInt();
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString where(const QList<Use>& uses)
{
    const Use& u = uses.first();
    return QStringLiteral("%1:%2").arg(u.file).arg(u.line);
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    // The scan itself finds the messages: a pattern that silently matched nothing would pass.
    void theSourcesHaveMarkedTexts()
    {
        const auto marked = markedTexts();
        QVERIFY2(marked.size() > 50, qPrintable(QString::number(marked.size())));
        QVERIFY(marked.contains(QStringLiteral("Record was changed by another user since it was read (table %1)")));
    }

    // A sentence raised as an error or written by the data tool without the marking would
    // reach a window or an Indonesian terminal in English; formats ("%1: %2") and command
    // names ("export: ") are no sentences.
    void raisedSentencesAreMarked()
    {
        const QRegularExpression& raised = raisedLiteral();
        static const QRegularExpression sentence(QStringLiteral("[A-Za-z]{2,} [A-Za-z]{2,}"));
        QStringList unmarked;
        const auto code = sources();
        for (auto it = code.begin(); it != code.end(); ++it)
            for (auto m = raised.globalMatch(it.value()); m.hasNext();) {
                const auto hit = m.next();
                if (sentence.match(hit.captured(1)).hasMatch())
                    unmarked << QStringLiteral("%1:%2: \"%3\"")
                                    .arg(it.key())
                                    .arg(it.value().left(hit.capturedStart()).count(u'\n') + 1)
                                    .arg(hit.captured(1));
            }
        for (const QString& u : unmarked) qWarning("%s", qPrintable(u));
        QVERIFY2(unmarked.isEmpty(), qPrintable(QStringLiteral("%1 texts (above) are raised without pajak::text").arg(unmarked.size())));
    }

    // A marking of a text built at run time cannot be looked up here, nor written into the
    // translation: the marked text is always a literal.
    void everyMarkingHoldsALiteral()
    {
        static const QRegularExpression computed(QStringLiteral("\\bpajak::text\\(\\s*[^\"\\s]"));
        QStringList found;
        const auto code = sources();
        for (auto it = code.begin(); it != code.end(); ++it)
            for (auto m = computed.globalMatch(it.value()); m.hasNext();) {
                const auto hit = m.next();
                found << QStringLiteral("%1:%2").arg(it.key()).arg(it.value().left(hit.capturedStart()).count(u'\n') + 1);
            }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void everyMarkedTextIsTranslated()
    {
        QString error;
        const auto ours = translations(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList missing;
        const auto marked = markedTexts();
        for (auto it = marked.begin(); it != marked.end(); ++it)
            if (!ours.value(it.key()).finished) missing << QStringLiteral("%1: \"%2\"").arg(where(it.value()), it.key());
        // One line each: the test's own failure message is cut short by the test library.
        for (const QString& m : missing) qWarning("%s", qPrintable(m));
        QVERIFY2(missing.isEmpty(),
                 qPrintable(
                     QStringLiteral("%1 texts (above) have no Indonesian translation in translations/pajak_id.ts").arg(missing.size())));
    }

    void placeholdersMatchTheSource()
    {
        QString error;
        const auto ours = translations(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList wrong;
        for (auto it = ours.begin(); it != ours.end(); ++it)
            if (it->finished && placeholders(it.key()) != placeholders(it->translation))
                wrong << QStringLiteral("\"%1\" -> \"%2\"").arg(it.key(), it->translation);
        for (const QString& w : wrong) qWarning("%s", qPrintable(w));
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QStringLiteral("%1 translations (above) fill other placeholders than their source").arg(wrong.size())));
    }

    void eachSourceOnce()
    {
        QString error;
        QStringList twice;
        translations(&error, &twice);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(twice.isEmpty(), qPrintable(QStringLiteral("given twice in translations/pajak_id.ts: ") + twice.join(u'\n')));
    }

    // The compiled file beside the program answers the texts, in the one context text() asks.
    void theCompiledFileAnswers()
    {
        QString error;
        const auto ours = translations(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTranslator compiled;
        QVERIFY2(compiled.load(pajak::translationFile()), qPrintable(pajak::translationFile()));
        QStringList stale;
        for (auto it = ours.begin(); it != ours.end(); ++it)
            if (it->finished && compiled.translate("pajak", it.key().toUtf8().constData()) != it->translation) stale << it.key();
        QVERIFY2(stale.isEmpty(), qPrintable(stale.join(u'\n')));
    }

    void localeChoosesTheLanguage_data()
    {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<bool>("indonesian");
        QTest::newRow("LANG id_ID.UTF-8") << QByteArray() << QByteArray() << QByteArray("id_ID.UTF-8") << true;
        QTest::newRow("LANG id") << QByteArray() << QByteArray() << QByteArray("id") << true;
        QTest::newRow("LANG C.UTF-8") << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << false;
        QTest::newRow("LANG en_US") << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8") << false;
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << false;
        QTest::newRow("LANG ido, another language") << QByteArray() << QByteArray() << QByteArray("ido") << false;
        QTest::newRow("LC_MESSAGES over LANG") << QByteArray() << QByteArray("id_ID@latin") << QByteArray("C") << true;
        QTest::newRow("LC_ALL over the rest") << QByteArray("C.UTF-8") << QByteArray("id_ID") << QByteArray("id_ID") << false;
        QTest::newRow("LC_ALL Indonesian") << QByteArray("id_ID.UTF-8") << QByteArray() << QByteArray("en_GB") << true;
    }

    void localeChoosesTheLanguage()
    {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        QFETCH(bool, indonesian);
        const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
        qputenv("LC_ALL", lcAll);
        qputenv("LC_MESSAGES", lcMessages);
        qputenv("LANG", lang);
        const bool answer = pajak::localeIsIndonesian();
        qputenv("LC_ALL", saved[0]);
        qputenv("LC_MESSAGES", saved[1]);
        qputenv("LANG", saved[2]);
        QCOMPARE(answer, indonesian);
    }
};

QTEST_GUILESS_MAIN(TestTranslations)

#include "tst_translations.moc"
