// bench_widen [N] [RUNS] [--keep DIR]: `pajak-data upgrade --wide` of a location of N taxpayers
// (default 10,000,000) made as designed, beside the floor measured in the same run: copying
// its taxpayers' table file (read whole, written beside and synced), as an upgrade that
// rebuilt the table would at the least. Both are processes of their own, interleaved RUNS
// times (default 3) on fresh copies of the location; medians are printed.
//   time   upgrade --wide against copying the table file                goal: <= 1.5x

#include "Generate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Copies `from` to `to` in 1 MiB blocks and syncs it; the milliseconds it took.
double copyFile(const QString& from, const QString& to)
{
    QElapsedTimer t;
    t.start();
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> buffer(1 << 20);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
        if (::write(out, buffer.data(), std::size_t(n)) != n) break;
    ::fsync(out);
    ::close(out);
    ::close(in);
    return double(t.nsecsElapsed()) / 1e6;
}

// A fresh copy of the location `source` in `target` (both table files), not timed.
void freshCopy(const QString& source, const QString& target)
{
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    for (const QString& name : QDir(source).entryList({QStringLiteral("*.db")}, QDir::Files)) QFile::copy(source + '/' + name, target + '/' + name);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 n = 10000000;
    int runs = 3;
    QString keep;
    QStringList positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else
            positional << QString::fromLocal8Bit(argv[i]);
    }
    if (!positional.isEmpty()) n = positional[0].toLongLong();
    if (positional.size() > 1) runs = std::max(1, positional[1].toInt());
    QTemporaryDir temp(QDir::current().filePath(QStringLiteral("bench_widen-XXXXXX")));
    const QString base = keep.isEmpty() ? temp.path() : keep;
    const QString made = base + QStringLiteral("/designed-%1").arg(n), work = base + QStringLiteral("/work");
    if (!QFile::exists(made + QStringLiteral("/tWajibPajak.db"))) {
        std::printf("generating %lld taxpayers...\n", static_cast<long long>(n));
        std::fflush(stdout);
        pajak::bench::generate(made, 0, n);
    }
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/pajak-data");
    std::vector<double> upgradeMs, copyMs;
    for (int r = 0; r < runs; ++r) {
        freshCopy(made, work);
        copyMs.push_back(copyFile(work + QStringLiteral("/tWajibPajak.db"), work + QStringLiteral("/copy.db")));
        QFile::remove(work + QStringLiteral("/copy.db"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
        p.setProcessEnvironment(env);
        p.start(tool, {QStringLiteral("alias"), QStringLiteral("set"), QStringLiteral("ZR"), work});
        p.waitForFinished(-1);
        QElapsedTimer t;
        t.start();
        p.start(tool, {QStringLiteral("upgrade"), QStringLiteral("--wide")});
        p.waitForFinished(-1);
        upgradeMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "bench_widen: upgrade failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        std::printf("run %d: upgrade --wide %.0f ms | copy of the table file %.0f ms\n", r + 1, upgradeMs.back(), copyMs.back());
    }
    std::printf("\nupgrade --wide of %lld taxpayers (medians of %d runs): %.0f ms; copying the table file %.0f ms\n",
                static_cast<long long>(n), runs, median(upgradeMs), median(copyMs));
    std::printf("time ratio upgrade/copy: %.2f (goal <= 1.5)\n", median(upgradeMs) / median(copyMs));
    return 0;
}
