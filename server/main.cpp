// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// quiverbolt-rating: the game's rating server.

#include "commands/commandline.h"
#include "commands/commands.h"

#include <QCoreApplication>

// The Qt application object is created first so that QCoreApplication::arguments() and the name
// and version set below are available to the commands.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quiverbolt-rating"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUIVERBOLT_VERSION));

    // Each entry pairs a command word with its help line and the function that runs it with the
    // arguments.
    const std::vector<Command> commands = {
        {"serve", "answer the game's submissions over HTTP", commands::serve},
        {"seed", "add made-up players to a database (for benchmarks)", commands::seed},
        {"list", "list players (or, with --banned, the bans)", commands::list},
        {"remove", "take a player away", commands::remove},
        {"ban", "take a player away and refuse their submissions", commands::ban},
        {"unban", "lift a ban", commands::unban},
        {"backup", "copy a SQLite rating while servers run on it", commands::backup},
    };
    // run_command's result becomes the process's exit status.
    return run_command(QCoreApplication::arguments(), commands);
}
