// Builds a page of the guides: Markdown in, HTML out, through Qt's own Markdown reader, so
// that the help window shows the page as Qt lays it out and no converter is needed beyond Qt.
//   pajak_markdown_html IN.md OUT.html
// Each heading gets the anchor a Git host gives it ("## Menambah user" is #menambah-user), which
// links and the help window's F1 reach; a link to another guide's .md leads to its .html.
// Exit status 1, with one line on stderr, when the page cannot be read or written.

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

namespace {

int fail(const QString& line)
{
    std::fprintf(stderr, "pajak_markdown_html: %s\n", qPrintable(line));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts need a GUI application; the page is built on machines without a desktop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The toolkit's notes about the machine (no runtime directory, say) are no part of the build's output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "pajak_markdown_html: %s\n", qPrintable(message));
    });
    QGuiApplication app(argc, argv);
    if (argc != 3) return fail(QStringLiteral("usage: pajak_markdown_html IN.md OUT.html"));
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);

    QFile source(in);
    if (!source.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1: %2").arg(in, source.errorString()));
    const QStringList lines = QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'));

    // A fenced block's info words after the language mark the guide's examples for their test.
    QStringList text;
    bool fenced = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("```"))) {
            fenced = !fenced;
            text << (fenced ? QStringLiteral("```") + line.mid(3).section(QLatin1Char(' '), 0, 0) : line);
            continue;
        }
        text << line;
    }

    QTextDocument doc;
    // One font named, so that the page comes out the same on every machine.
    doc.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 10));
    doc.setMarkdown(text.join(QLatin1Char('\n')), QTextDocument::MarkdownDialectGitHub);

    QSet<QString> anchors;
    QString title;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // Links between the guides name the Markdown source, which the page is built beside.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            QString href = format.anchorHref();
            static const QRegularExpression page(QStringLiteral("^([A-Za-z0-9_-]+)\\.md(#.*)?$"));
            const QRegularExpressionMatch m = page.match(href);
            if (!m.hasMatch()) continue;
            format.setAnchorHref(m.captured(1) + QStringLiteral(".html") + m.captured(2));
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
        if (block.blockFormat().headingLevel() == 0 || block.length() <= 1) continue;
        if (title.isEmpty()) title = block.text();
        // The anchor a Git host gives the heading, so that the same links work there and here.
        QString name;
        for (const QChar c : block.text().toLower())
            if (c.isLetterOrNumber() || c == u'-' || c == u'_') name += c;
            else if (c == u' ') name += u'-';
        const QString base = name;
        for (int n = 1; anchors.contains(name); ++n) name = base + QLatin1Char('-') + QString::number(n);
        anchors.insert(name);
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorNames({name});
        cursor.mergeCharFormat(format);
    }
    doc.setMetaInformation(QTextDocument::DocumentTitle, title);

    QSaveFile target(out);
    if (!target.open(QIODevice::WriteOnly)) return fail(QStringLiteral("cannot write %1: %2").arg(out, target.errorString()));
    target.write(doc.toHtml().toUtf8());
    if (!target.commit()) return fail(QStringLiteral("cannot write %1: %2").arg(out, target.errorString()));
    return 0;
}
