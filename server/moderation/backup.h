// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

// "quiverbolt-rating backup FILE [--database URL]": a consistent copy of a
// SQLite rating in FILE, safe while servers run on it. arguments are the
// command's own; default_database is the serve command's default. The exit
// status.
int run_backup(const QStringList &arguments, const QString &default_database);
