// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "commands/commands.h"

#include "commands/commandline.h"
#include "store/store.h"

#include <cstdio>

// Reads exactly one positional FILE and the --database option, then leaves the copying to
// back_up_database. The exit status follows commandline.h: usage_error for a bad command line,
// failure when no copy was made, 0 after a copy.
int commands::backup(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a consistent copy of a SQLite rating to FILE while servers keep "
                       "running on it. A PostgreSQL rating is backed up with pg_dump."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Where the copy goes."));
    const QCommandLineOption database = database_option();
    parser.addOption(database);
    // The true argument lets FILE through parse_command_line, which would otherwise reject any
    // positional argument, so the count is checked on the next lines.
    if (!parse_command_line(parser, arguments, true))
        return usage_error;
    if (parser.positionalArguments().size() != 1)
        return wrong_usage(QStringLiteral("backup wants one FILE to write the copy to"));
    const QString file = parser.positionalArguments().constFirst();
    const QString url = database_url(parser, database);
    QString error;
    if (!back_up_database(url, file, &error))
        return failed(QStringLiteral("no backup made: ") + error);
    // The confirmation goes to stderr like the errors, and names the database through
    // redacted_database_url rather than the raw URL.
    std::fprintf(stderr, "backed up %s to %s\n", qPrintable(redacted_database_url(url)),
                 qPrintable(file));
    return 0;
}
