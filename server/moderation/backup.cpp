// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "moderation/backup.h"

#include "store/store.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

// Wrong usage exits with 2, apart from 1, which run_backup returns when the copy itself fails.
constexpr int usage_error = 2;

void print_error(const QString &text)
{
    std::fprintf(stderr, "quiverbolt-rating: %s\n", qPrintable(text));
}

} // namespace

// Parses FILE and --database, then calls back_up_database. It returns usage_error for bad
// arguments, 1 when no copy was made, and 0 after printing where the copy went.
int run_backup(const QStringList &arguments, const QString &default_database)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a consistent copy of a SQLite rating to FILE while servers keep "
                       "running on it. A PostgreSQL rating is backed up with pg_dump."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Where the copy goes."));
    const QCommandLineOption database_option(QStringLiteral("database"),
                                             QStringLiteral("Database, as for serve."),
                                             QStringLiteral("URL"));
    parser.addOption(database_option);
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments)) {
        print_error(parser.errorText());
        return usage_error;
    }
    // showHelp prints the help and ends the process with status 0, so the code below never runs
    // for --help.
    if (parser.isSet(help))
        parser.showHelp(0);
    // Exactly one FILE is accepted; none or two both count as wrong usage.
    if (parser.positionalArguments().size() != 1) {
        print_error(QStringLiteral("backup wants one FILE to write the copy to"));
        return usage_error;
    }
    const QString file = parser.positionalArguments().constFirst();
    // Without --database, the caller's default_database is used.
    const QString database =
        parser.isSet(database_option) ? parser.value(database_option) : default_database;
    QString error;
    if (!back_up_database(database, file, &error)) {
        print_error(QStringLiteral("no backup made: ") + error);
        return 1;
    }
    std::fprintf(stderr, "backed up %s to %s\n", qPrintable(redacted_database_url(database)),
                 qPrintable(file));
    return 0;
}
