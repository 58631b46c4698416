// pajak-gen DIR N [--sequential] [--alias NAME] [--users M]: fills a new data location with N
// taxpayers and N users (M when given; NPWPs in random order unless --sequential) and
// optionally points an alias at it.

#include "Generate.h"

#include "data/Alias.h"
#include "data/Exception.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

// Options are taken out of the list first, so they may stand anywhere and only DIR and N remain.
// Exits with 2 on bad usage and 1 when generating fails.
int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const bool sequential = args.removeAll(QStringLiteral("--sequential")) > 0;
    QString alias;
    // An option without a value stays in the list, and the size test below then rejects it: "DIR
    // 10 --alias" leaves three entries.
    if (const auto i = args.indexOf(QStringLiteral("--alias")); i >= 0 && i + 1 < args.size()) {
        alias = args[i + 1];
        args.remove(i, 2);
    }
    // -1 means not given and later becomes N; -2 marks an unreadable or negative number.
    qint64 users = -1;
    if (const auto i = args.indexOf(QStringLiteral("--users")); i >= 0 && i + 1 < args.size()) {
        bool ok = false;
        users = args[i + 1].toLongLong(&ok);
        if (!ok || users < 0) users = -2;
        args.remove(i, 2);
    }
    bool ok = false;
    // value(1) is an empty string when N is missing, which leaves `ok` false.
    const qint64 n = args.value(1).toLongLong(&ok);
    if (args.size() != 2 || !ok || n < 0 || users == -2) {
        std::fprintf(stderr, "usage: pajak-gen DIR N [--sequential] [--alias NAME] [--users M]\n");
        return 2;
    }
    // Made absolute because the alias stores this path and may be used from another working
    // directory.
    const QString dir = QDir::cleanPath(QDir::current().absoluteFilePath(args[0]));
    try {
        QElapsedTimer timer;
        timer.start();
        if (users < 0) users = n;
        pajak::bench::generate(dir, users, n, sequential ? pajak::bench::KeyOrder::Sequential : pajak::bench::KeyOrder::Random);
        // Set only after generate() returns, so a failed run leaves the alias as it was.
        if (!alias.isEmpty()) pajak::aliases::set(pajak::Alias{alias, QStringLiteral("sqlite"), dir});
        std::printf("%lld users and %lld taxpayers (%s NPWPs) in %s, %.1f s\n", users, n, sequential ? "sequential" : "random",
                    dir.toLocal8Bit().constData(), double(timer.elapsed()) / 1000.0);
    } catch (const pajak::Exception& e) {
        std::fprintf(stderr, "pajak-gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
