// bench_signin [--runs R]: how long one sign-in check takes for each kind of answer, in a data
// location with an office's register (made here in a temporary directory), each figure a
// ratio of medians from the same run, the kinds taken in turn in every round:
//   KIND / wrong        each kind of answer against a wrong password     goal: 0.9 .. 1.1
//                       (right, unknown user, a user without a password with a password
//                       typed and with none, a clear-text password of older data with its
//                       own text typed)
//   check / verify      the whole check (reading the register included) against the
//                       argon2id verify alone                            goal: <= 1.2
// The ratios say that the time of an answer tells nobody which user names exist, nor what
// their stored passwords are like.

#include "data/Alias.h"
#include "data/PasswordHash.h"
#include "data/Schema.h"
#include "data/Widths.h"
#include "location/SignIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace pajak;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

bool exec(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
              && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 21;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(3, std::atoi(argv[i + 1]));

    QTemporaryDir tmp;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
    const QString dir = tmp.filePath(QStringLiteral("ZR"));
    QDir().mkpath(dir);
    aliases::set(Alias{QStringLiteral("ZR"), QStringLiteral("sqlite"), dir});
    for (const auto& def : schema::all()) schema::create(dir, def);
    // An office's register: twenty users with passwords, one without.
    const QString hash = password::hash(QStringLiteral("rahasia"));
    QStringList values;
    for (int i = 0; i < 20; ++i) values << QStringLiteral("('User %1', 'user%1', '%2')").arg(i).arg(hash);
    values << QStringLiteral("('Budi', 'budi', '')") << QStringLiteral("('Cici', 'cici', 'lama')");
    if (!exec(dir + QStringLiteral("/tUser.db"), QStringLiteral("INSERT INTO tUser VALUES ") + values.join(QLatin1Char(',')))) {
        std::fprintf(stderr, "bench_signin: cannot fill the register\n");
        return 1;
    }

    struct Kind {
        const char* name;
        QString user;
        QString typed;
        std::vector<double> ms;
    };
    std::vector<Kind> kinds = {{"right", QStringLiteral("user7"), QStringLiteral("rahasia"), {}},
                               {"wrong", QStringLiteral("user7"), QStringLiteral("salah"), {}},
                               {"unknown", QStringLiteral("zaki"), QStringLiteral("rahasia"), {}},
                               {"no password", QStringLiteral("budi"), QStringLiteral("rahasia"), {}},
                               {"none typed", QStringLiteral("budi"), QString(), {}},
                               {"clear text", QStringLiteral("cici"), QStringLiteral("lama"), {}}};
    std::vector<double> verify;
    for (int run = 0; run < runs + 1; ++run) {
        for (Kind& k : kinds) {
            const signin::Secret secret(k.typed, pajak::Widths::designed().password);
            QElapsedTimer t;
            t.start();
            signin::check(QStringLiteral("ZR"), k.user, secret);
            const double ms = t.nsecsElapsed() / 1e6;
            if (run > 0) k.ms.push_back(ms); // the first round warms the caches
        }
        QElapsedTimer t;
        t.start();
        password::verify(hash, QStringLiteral("salah"));
        if (run > 0) verify.push_back(t.nsecsElapsed() / 1e6);
    }
    for (const Kind& k : kinds) std::printf("%-12s %8.1f ms\n", k.name, median(k.ms));
    std::printf("%-12s %8.1f ms\n", "verify alone", median(verify));
    const double wrong = median(kinds[1].ms);
    for (const Kind& k : kinds) {
        if (&k == &kinds[1]) continue;
        std::printf("%-12s / wrong %.2f   (goal 0.9 .. 1.1)\n", k.name, median(k.ms) / wrong);
    }
    std::printf("check / verify       %.2f   (goal <= 1.2)\n", wrong / median(verify));
    return 0;
}
