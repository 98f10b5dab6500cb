// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "commands/commands.h"

#include "commands/commandline.h"
#include "commands/madeupplayers.h"
#include "store/store.h"

#include <QDateTime>

#include <cstdio>
#include <random>

// Parses --players (default 100000) and --database, opens the store and adds the made-up players
// in one add_players call, stamped with the current time in milliseconds since the epoch.
int commands::seed(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Adds made-up players to a database."));
    const QCommandLineOption players_option(QStringLiteral("players"),
                                            QStringLiteral("How many players to add."),
                                            QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption database = database_option();
    parser.addOptions({players_option, database});
    if (!parse_command_line(parser, arguments))
        return usage_error;
    bool ok = false;
    const int count = parser.value(players_option).toInt(&ok);
    // Rejects text that is not a number and negative counts; zero passes and adds nothing. For
    // example, "--players -5" parses but fails count < 0.
    if (!ok || count < 0)
        return wrong_usage(QStringLiteral("--players wants a number"));
    const QString url = database_url(parser, database);
    const std::unique_ptr<Store> store = open_database(url);
    if (!store)
        return failure;
    // One transaction: a bulk load, and the counts built once over all of it.
    std::mt19937 random(1);
    const std::vector<Submission> players = made_up_players(count, random);
    if (!store->add_players(players, QDateTime::currentMSecsSinceEpoch()))
        return failed(store->last_error());
    // The count printed is the number asked for, not one read back from the store.
    std::fprintf(stderr, "added up to %d players to %s\n", count,
                 qPrintable(redacted_database_url(url)));
    return 0;
}
