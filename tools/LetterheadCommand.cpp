// `pajak-data letterhead`: shows and sets the office's letterhead, the texts of the report's
// title band and the head of office's name in its summary band, and the paper it prints on.

#include "ReportCommand.h"
#include "Tool.h"

#include "bands/TaxpayerReport.h"
#include "data/Exception.h"
#include "data/Text.h"
#include "location/Settings.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

using tool::kAlias;
using tool::out;
namespace report = pajak::taxpayer_report;

int usage(const QString& line)
{
    return tool::usage(QStringLiteral("letterhead: ") + line,
                       QStringLiteral("letterhead show [--plain] | set KEY TEXT | unset KEY (")
                           + pajak::text("KEY: line1 line2 line3 line4 head paper; the paper: A4, F4 or Letter") + QLatin1Char(')'));
}

// One line per key: the key, whether the office set it or it is the designed default, and
// its text, separated by tabs. The middle word follows the locale; `plain` keeps it "set" or
// "default" whatever the locale, for scripts.
int show(bool plain)
{
    // Reads only: a location without settings gets no settings file.
    const QMap<QString, QString> stored = pajak::settings::read(kAlias);
    const QMap<QString, QString> defaults = report::defaultLetterhead();
    QStringList keys;
    for (const report::LetterheadKey& k : report::letterheadKeys()) keys << QLatin1String(k.key);
    keys << report::paperKey();
    const QString setWord = plain ? QStringLiteral("set") : pajak::text("set");
    const QString defaultWord = plain ? QStringLiteral("default") : pajak::text("default");
    for (const QString& key : std::as_const(keys)) {
        const bool set = stored.contains(key);
        out(QStringLiteral("%1\t%2\t%3").arg(key, set ? setWord : defaultWord, set ? stored.value(key) : defaults.value(key)));
    }
    return 0;
}

} // namespace

int letterheadCommand(int argc, char** argv)
{
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "letterhead") == 0) ++first;
    QStringList args;
    for (int i = first; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    const QString sub = args.value(0);
    const bool plain = sub == QLatin1String("show") && args.size() == 2 && args[1] == QLatin1String("--plain");
    const bool isShow = sub == QLatin1String("show") && (args.size() == 1 || plain);
    const bool isSet = sub == QLatin1String("set") && args.size() == 3;
    const bool isUnset = sub == QLatin1String("unset") && args.size() == 2;
    if (!isShow && !isSet && !isUnset)
        return tool::beforeApplication(argv[0], [] { return usage(pajak::text("needs show, set KEY TEXT or unset KEY")); });
    if ((isSet || isUnset) && !report::isLetterheadKey(args[1]))
        return tool::beforeApplication(argv[0], [&] { return usage(pajak::text("unknown key '%1'").arg(args[1])); });
    if (isSet && args[1] == report::paperKey()) {
        // Kept as the paper is named, whatever the case it was typed in.
        const auto paper = pajak::paperNamed(args[2]);
        if (!paper)
            return tool::beforeApplication(argv[0],
                                           [&] { return usage(pajak::text("the paper '%1' is none of A4, F4, Letter").arg(args[2])); });
        args[2] = paper->name;
    } else if (isSet) {
        const QString why = pajak::settings::refusal(args[2]);
        if (!why.isEmpty())
            return tool::beforeApplication(argv[0], [&] {
                return usage(pajak::text("the text for %1 %2").arg(args[1], pajak::settings::refusal(args[2])));
            });
    }

    // The designed texts come from the report's definition, which holds fonts: no screen.
    tool::withoutScreen("letterhead");
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    QGuiApplication app(appArgc, appArgv);
    if (pajak::localeIsIndonesian()) pajak::installTranslation(app);
    try {
        if (isShow) return show(plain);
        if (isSet) {
            pajak::settings::write(kAlias, {{args[1], args[2]}});
            out(pajak::text("Letterhead %1 set to: %2").arg(args[1], args[2]));
        } else {
            pajak::settings::remove(kAlias, {args[1]});
            out(pajak::text("Letterhead %1 back to: %2").arg(args[1], report::defaultLetterhead().value(args[1])));
        }
        return 0;
    } catch (const pajak::Exception& e) {
        tool::fail(QStringLiteral("letterhead: ") + e.message());
    }
    return 1;
}
