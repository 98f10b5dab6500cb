// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

// quiverbolt-rating's commands. Each takes its own arguments ("quiverbolt-rating
// COMMAND" first) and gives the exit status.
namespace commands {

// Answers the game's submissions, the rating pages and the API over HTTP.
int serve(const QStringList &arguments);
// Adds made-up players to a database, for benchmarks.
int seed(const QStringList &arguments);

// The operator's commands. They work on the database directly, each change
// in one transaction, so they are safe while servers run on the same
// database; places move at once.
int list(const QStringList &arguments);
int remove(const QStringList &arguments);
int ban(const QStringList &arguments);
int unban(const QStringList &arguments);
// A consistent copy of a SQLite rating, safe while servers run on it.
int backup(const QStringList &arguments);

} // namespace commands
