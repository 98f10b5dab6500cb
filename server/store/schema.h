// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "rating/player.h"

#include <QString>
#include <QStringList>

#include <vector>

// The tables and the statements that both backends run, written once. What
// differs between SQLite and PostgreSQL is a Dialect: how a numbered
// parameter and a key that numbers its rows are written.
namespace schema {

struct Dialect
{
    // A numbered parameter: ":p1" in SQLite (bound by name through Qt SQL,
    // which lets a name recur), "$1" in PostgreSQL.
    QString (*parameter)(int number);
    // The column definition of a key the database numbers, never reusing a
    // number: "seq INTEGER PRIMARY KEY AUTOINCREMENT" or an identity column.
    QString (*numbered_key)(const QString &column);
    // After a table whose primary key is all it is looked up by.
    QString keyed_table_suffix;
};

extern const Dialect sqlite;
extern const Dialect postgresql;

// The schema, one numbered step at a time: step n brings a database from
// version n - 1 to n. Steps are only ever added, never changed.
std::vector<QStringList> migrations(const Dialect &dialect);

// The version the program writes: the number of steps.
constexpr int version = 5;

// Why a database whose schema is newer than this program's is refused.
QString newer_schema_error(int version);

// The columns a PlayerRecord is read from, in order (see rows.h).
extern const char *const player_columns;
// The columns a PlayerEntry is read from, in order.
extern const char *const entry_columns;

// Up to limit players in rating order after (or, walking back, before) a
// key. Parameters: 1 rating letter, 2 best, 3 best_at, 4 id, 5 limit, then 6
// the location key when local.
QString list_players(const Dialect &dialect, ListingDirection direction, bool local);

// Players ahead of a key in rating order, and those with a strictly higher
// best, as two columns. Parameters: 1 rating letter, 2 best, 3 best_at, 4 id,
// then 5 the location key when local.
QString count_ahead(const Dialect &dialect, bool local);

// The change log past a sequence number (parameter 1), in order, after one
// row that says how far the log has been pruned: kind (0 for that mark, 1
// for a change), seq, rating letter, location key, old best, new best. One
// statement, so one snapshot whatever the isolation.
QString changes_since(const Dialect &dialect);

} // namespace schema
