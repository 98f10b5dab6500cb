// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "commands/commandline.h"

#include "store/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Builds the top-level help text: each command's name padded to eight columns, then its summary.
// For example, "list" becomes "  list    " followed by the summary. A longer name is not cut,
// because leftJustified truncates only when asked to.
QByteArray usage(const std::vector<Command> &commands)
{
    QByteArray text = "Usage: quiverbolt-rating COMMAND [OPTIONS]\n"
                      "The QuiverBolt rating server.\n\n"
                      "Commands:\n";
    for (const Command &command : commands)
        text +=
            QByteArray("  ") + QByteArray(command.name).leftJustified(8) + command.summary + '\n';
    return text + "\nRun quiverbolt-rating COMMAND --help for the command's options.\n";
}

} // namespace

// Only arguments[1] selects the command. --help/-h and --version/-v are checked before the command
// table, so they are answered even though no Command carries those names.
int run_command(QStringList arguments, const std::vector<Command> &commands)
{
    const QString name = arguments.value(1);
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        std::fputs(usage(commands).constData(), stdout);
        return 0;
    }
    if (name == QLatin1String("--version") || name == QLatin1String("-v")) {
        std::printf("quiverbolt-rating %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    // The command's own parser sees "quiverbolt-rating serve" as its program.
    if (arguments.size() > 1) {
        // For example, ["quiverbolt-rating", "list", "--banned"] becomes ["quiverbolt-rating
        // list", "--banned"]. The command's parser then finds its options from index 1, as it
        // would for a program of its own.
        arguments[0] += QLatin1Char(' ') + name;
        arguments.removeAt(1);
    }
    for (const Command &command : commands) {
        if (name == QLatin1String(command.name))
            return command.run(arguments);
    }
    // Reached both when no command was given and when the name is unknown. Usage then goes to
    // stderr rather than stdout as for --help, and the status is usage_error.
    print_error(name.isEmpty() ? QStringLiteral("no command given")
                               : QStringLiteral("unknown command \"%1\"").arg(name));
    std::fputs(usage(commands).constData(), stderr);
    return usage_error;
}

void print_error(const QString &text)
{
    std::fprintf(stderr, "quiverbolt-rating: %s\n", qPrintable(text));
}

// Lets a command report and exit in one statement, as in return failed(store->last_error()).
int failed(const QString &why)
{
    print_error(why);
    return failure;
}

int wrong_usage(const QString &why)
{
    print_error(why);
    return usage_error;
}

// Adds --help and --version to the caller's parser itself. showHelp and showVersion print and end
// the process, so a caller gets control back only when neither was given. An unknown option or a
// missing value makes parse fail, and its errorText is printed.
bool parse_command_line(QCommandLineParser &parser, const QStringList &arguments,
                        bool takes_arguments)
{
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    if (!parser.parse(arguments)) {
        print_error(parser.errorText());
        return false;
    }
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();
    // This only rejects positional arguments for commands that take none. Commands that do take
    // them, such as backup, must check their count themselves.
    if (!takes_arguments && !parser.positionalArguments().isEmpty()) {
        print_error(QStringLiteral("unexpected arguments: ") +
                    parser.positionalArguments().join(QLatin1Char(' ')));
        return false;
    }
    return true;
}

QCommandLineOption database_option()
{
    return QCommandLineOption(QStringLiteral("database"), QStringLiteral("Database, as for serve."),
                              QStringLiteral("URL"));
}

// Without --database, the URL points to quiverbolt/rating.db under Qt's generic data location.
// mkpath also succeeds when the folder already exists, so repeated runs need no check.
QString database_url(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    if (parser.isSet(option))
        return parser.value(option);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/quiverbolt");
    QDir().mkpath(folder);
    return QStringLiteral("sqlite:") + folder + QStringLiteral("/rating.db");
}

// Wraps open_store for commands that only need to stop: a null result means the reason has already
// been printed, and the caller just returns failure.
std::unique_ptr<Store> open_database(const QString &url)
{
    QString error;
    std::unique_ptr<Store> store = open_store(url, &error);
    if (!store)
        print_error(QStringLiteral("cannot open the database: ") + error);
    return store;
}
