// pajak-data: the administrator's side of the data layer. Defines the data location (alias),
// creates and checks the table files, checks a stored password, backs up and restores,
// renders the report. Each command beyond the small ones has its own file.
//
// Exit status: 0 done, 1 a data error, 2 a usage error; each error is one line on stderr.

#include "BackupCommand.h"
#include "CheckCommand.h"
#include "CopyCommand.h"
#include "ExportCommand.h"
#include "FindCommand.h"
#include "HistoryCommand.h"
#include "ImportCommand.h"
#include "Npwp16Command.h"
#include "ReportCommand.h"
#include "RestoreCommand.h"
#include "ServerCommands.h"
#include "SigninCommand.h"
#include "Tool.h"
#include "UpgradeCommand.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Init.h"
#include "data/Process.h"
#include "data/Schema.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/Upkeep.h"
#include "data/Widths.h"
#include "data/files/Leftovers.h"
#include "data/files/NetworkShare.h"
#include "location/Leftovers.h"
#include "location/SignIn.h"
#include "location/WrongTries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace pajak;

using namespace tool;

const char* const kSynopsis = "init [--wide] [DIR|URI] | alias list | alias show NAME | alias set NAME DIR|URI | alias remove NAME"
                              " | check | check-password USERNAME | report FILE.pdf | upgrade [--wide] | backup DIR | restore DIR"
                              " | letterhead show [--plain] | letterhead set KEY TEXT | letterhead unset KEY | import DIR"
                              " | import FILE.xlsx|FILE.ods|FILE.xls|FILE.csv [--sheet NAME] [--check] [--update]"
                              " | export tUser|tWajibPajak FILE.csv|FILE.xlsx | copy FROM TO | npwp16 [--prefix-zero] FILE | find TEXT"
                              " | history [KEY] [--since DATE] | export history FILE.csv|FILE.xlsx"
                              " | signin on|off|show | signin admin add|remove USER";

int usage(const QString& line) { return tool::usage(line, kSynopsis); }

// The answer to --help, in the locale's language as the errors are.
int help()
{
    out(pajak::text("usage: pajak-data %1").arg(QString::fromLatin1(kSynopsis)));
    return kOk;
}

int initCommand(QStringList args)
{
    // --wide: the tables made hold full legal names and amounts in the billions.
    const bool wide = args.removeAll(QStringLiteral("--wide")) > 0;
    const Widths widths = wide ? Widths::wide() : Widths::designed();
    if (args.size() > 1) return usage(pajak::text("init takes at most one directory"));
    if (args.size() == 1 && aliases::looksLikeServer(args[0])) {
        upkeep::open(Alias{kAlias, QStringLiteral("postgresql"), args[0]})->init(out, widths);
        return kOk;
    }
    // Without a directory, init makes what the alias's location lacks, wherever it points.
    const auto existing = args.isEmpty() ? aliases::find(kAlias) : std::nullopt;
    if (existing)
        upkeep::open(*existing)->init(out, widths);
    else
        pajak::init::embedded(kAlias, args.isEmpty() ? QString() : absolute(args[0]), out, widths);
    // Tables kept as they were keep their widths: said, with the command that widens them.
    if (wide && !widthsOf(kAlias).isWide())
        out(pajak::text("The tables kept have the designed widths; widen them with: pajak-data upgrade --wide"));
    return kOk;
}

int alias(const QStringList& args)
{
    const QString sub = args.value(0);
    if (sub == QLatin1String("list") && args.size() == 1) {
        const QList<Alias> list = aliases::all();
        for (const Alias& a : list) out(QStringLiteral("%1\t%2\t%3").arg(a.name, a.driver, aliases::shown(a)));
        if (list.isEmpty()) std::fprintf(stderr, "pajak-data: no aliases defined in %s\n", aliases::configFile().toLocal8Bit().constData());
        return kOk;
    }
    if (sub == QLatin1String("show") && args.size() == 2) {
        const auto a = aliases::find(args[1]);
        if (!a) return fail(pajak::text("alias '%1' is not defined (looked in %2)").arg(args[1], aliases::configFile()));
        out(aliases::shown(*a));
        return kOk;
    }
    if (sub == QLatin1String("set") && args.size() == 3) {
        if (const QString problem = aliases::nameProblem(args[1]); !problem.isEmpty()) return usage(problem);
        if (const QString problem = aliases::directoryProblem(args[2]); !problem.isEmpty()) return usage(problem);
        const QString dir = absolute(args[2]);
        files::refuseNetworkShare(dir);
        aliases::set(Alias{args[1], QStringLiteral("sqlite"), dir});
        out(pajak::text("Alias %1 -> %2").arg(args[1], dir));
        if (!QFileInfo(dir).isDir())
            std::fprintf(stderr, "pajak-data: %s\n", pajak::text("note: directory %1 does not exist yet").arg(dir).toLocal8Bit().constData());
        return kOk;
    }
    if (sub == QLatin1String("remove") && args.size() == 2) {
        if (!aliases::remove(args[1]))
            return fail(pajak::text("alias '%1' is not defined (looked in %2)").arg(args[1], aliases::configFile()));
        out(pajak::text("Removed alias %1").arg(args[1]));
        return kOk;
    }
    return usage(pajak::text("alias needs: list | show NAME | set NAME DIR | remove NAME"));
}

// One line from standard input without echo when it is a terminal.
QString readPassword()
{
    const bool tty = ::isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        std::fprintf(stderr, "%s", pajak::text("Password: ").toLocal8Bit().constData());
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') line.push_back(char(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

int checkPassword(const QStringList& args)
{
    if (args.size() != 1) return usage(pajak::text("check-password needs one USERNAME"));
    const QString user = args[0];
    QString typed = readPassword();
    const signin::Secret secret(typed, widthsOf(kAlias).password);
    signin::wipe(typed);
    // As the sign-in dialog answers: after the user's wrong tries (kept in the location, so
    // that running the command again starts nobody's count anew) the answer waits.
    const signin::Tries tries = signin::triesOf(kAlias, user);
    if (const int seconds = signin::waitAfter(tries.count); seconds > 0) {
        std::fprintf(stderr, "pajak-data: %s\n",
                     pajak::text("waited %1 s after %2 wrong tries").arg(seconds).arg(tries.count).toLocal8Bit().constData());
        QThread::msleep(static_cast<unsigned long>(signin::waitLeft(tries)));
    }
    // One rule for every answer: only a hash matches, and each answer costs one verification.
    const bool matches = signin::check(kAlias, user, secret) == signin::Outcome::Match;
    try {
        if (matches)
            signin::clearWrongTries(kAlias, user);
        else
            signin::countWrongTry(kAlias, user);
    } catch (const Exception&) {
        // A location that cannot keep the count (read-only, or a server not brought up to
        // date) still gets its answer, the same for every refusal.
    }
    if (matches) return kOk;
    return fail(pajak::text("the user name or the password does not match"));
}

// No command takes options but npwp16's --prefix-zero, history's --since, letterhead show's
// --plain and import's --check, --update and --sheet (whose name is taken as typed). After a
// command, "--help" (or "-h") asks for the usage, and any
// other word beginning with "-" is a mistyped option, never a name of a directory or file to
// create: "init --help" would set the data location up in "./--help". A directory or file
// whose name begins with "-" is written "./-name". A user name and a letterhead text are
// taken as typed. Returns the exit status when the command line is answered here, else -1.
int optionsAnswer(int argc, char** argv)
{
    if (argc < 3) return -1;
    const std::string command = argv[1];
    int last = argc - 1;
    if (command == "letterhead") last = std::min(last, 3); // set KEY TEXT: the text is the office's own
    for (int i = 2; i <= last; ++i) {
        const std::string arg = argv[i];
        // Answered before the command's application object exists: in a plain one, which
        // speaks the locale's language.
        if (arg == "--help" || arg == "-h") return beforeApplication(argv[0], [] { return help(); });
        if (command == "npwp16" && arg == "--prefix-zero") continue;
        if ((command == "init" || command == "upgrade") && arg == "--wide") continue;
        if (command == "history" && arg == "--since") continue;
        if (command == "letterhead" && i == 3 && arg == "--plain" && std::string(argv[2]) == "show") continue;
        if (command == "import" && (arg == "--check" || arg == "--update")) continue;
        if (command == "import" && arg == "--sheet") {
            ++i;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-' && command != "check-password")
            return beforeApplication(argv[0], [&] {
                return usage(pajak::text("%1: unknown option '%2' (a name beginning with '-' is written ./%2)")
                                 .arg(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[i])));
            });
    }
    return -1;
}

// How long the commands wait for a lock another program holds: 5 s, or the milliseconds in
// PAJAK_DATA_LOCK_WAIT_MS (digits only), so that the tests of a refused wait need not sit it out.
void setLockWait()
{
    const QByteArray value = qgetenv("PAJAK_DATA_LOCK_WAIT_MS");
    bool ok = false;
    const int ms = value.toInt(&ok);
    if (ok && ms >= 0 && !value.startsWith('+')) TTable::setBusyTimeout(ms);
}

} // namespace

int main(int argc, char** argv)
{
    process::disableCoreDumps();
    setLockWait();
    if (const int answered = optionsAnswer(argc, argv); answered >= 0) return answered;
    // What a command that was killed left (private copies, files written beside their places).
    maintenance::removeLeftovers(kAlias);
    // The report command makes its own (GUI) application object.
    if (argc >= 2 && std::string(argv[1]) == "report") return reportCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "letterhead") return letterheadCommand(argc, argv);

    QCoreApplication app(argc, argv);
    // Messages follow the locale; the exit codes and the man pages stay as they are.
    if (localeIsIndonesian()) installTranslation(app);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) return usage(pajak::text("no command given"));
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) return help();
    try {
        if (command == QLatin1String("init") && isServerInit(args)) return serverInitCommand(kAlias, args);
        if (command == QLatin1String("alias") && isServerAliasSet(args)) return serverAliasSetCommand(args);
        if (command == QLatin1String("copy")) return copyCommand(args);
        if (command == QLatin1String("init")) return initCommand(args);
        if (command == QLatin1String("alias")) return alias(args);
        if (command == QLatin1String("check")) return checkCommand(args);
        if (command == QLatin1String("check-password")) return checkPassword(args);
        if (command == QLatin1String("upgrade")) return upgradeCommand(kAlias, args);
        if (command == QLatin1String("backup")) return backupCommand(args);
        if (command == QLatin1String("restore")) return restoreCommand(args);
        if (command == QLatin1String("import")) return importCommand(kAlias, args);
        if (command == QLatin1String("export") && args.value(0) == QLatin1String("history"))
            return exportHistoryCommand(kAlias, args.mid(1));
        if (command == QLatin1String("export")) return exportCommand(kAlias, args);
        if (command == QLatin1String("history")) return historyCommand(kAlias, args);
        if (command == QLatin1String("npwp16")) return npwp16Command(kAlias, args);
        if (command == QLatin1String("find")) return findCommand(kAlias, args);
        if (command == QLatin1String("signin")) return signinCommand(kAlias, args);
    } catch (const Exception& e) {
        return fail(e.message());
    }
    return usage(pajak::text("unknown command '%1'").arg(command));
}
