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
    // The ids in a parameter that holds them as one text, "1,2,3", as a
    // subquery.
    QString (*id_list)(const QString &parameter);
};

extern const Dialect sqlite;
extern const Dialect postgresql;

// The schema, one numbered step at a time: step n brings a database from
// version n - 1 to n. Steps are only ever added, never changed.
std::vector<QStringList> migrations(const Dialect &dialect);

// The version the program writes: the number of steps.
constexpr int version = 6;

// Why a database whose schema is newer than this program's is refused.
QString newer_schema_error(int database_version);

// The columns a PlayerRecord is read from, in order (see rows.h).
extern const char *const player_columns;
// The columns a PlayerEntry is read from, in order.
extern const char *const entry_columns;

// The statements both backends run as written, parameters numbered as the
// comments say.
struct Statements
{
    QString find_player;   // 1 rating, 2 name key, 3 location key: id, best
    QString find_standing; // the same: id and best (null when unknown), banned
    // 1 rating, 2 location key, 3 old best, 4 new best, 5 player id, 6 when
    // the new best was set: seq
    QString insert_change;
    QString changes_since; // see changes_since()
    QString delete_player; // 1 id
    // 1 rating or '', 2 name key or '', 3 '1' to match location key 4, 5 limit:
    // the operator's listing, entry_columns, best first.
    QString find_players;
    QString insert_ban;   // 1 rating, 2 name key, 3 location key, 4 name, 5 location, 6 when
    QString delete_ban;   // 1 rating, 2 name key, 3 location key: a row when there was one
    QString find_bans;    // rating, name, location, banned_at
};
Statements statements(const Dialect &dialect);

// The players whose ids parameter 1 lists as one text ("1,2,3"), as
// player_columns, in no particular order.
QString players_by_ids(const Dialect &dialect);

// The change log past a sequence number (parameter 1), in order, after one
// row that says how far the log has been pruned: kind (0 for that mark, 1
// for a change), seq, rating letter, location key, old best, new best, the
// player's id and when the new best was set (0 for a player taken away). One
// statement, so one snapshot whatever the isolation.
QString changes_since(const Dialect &dialect);

} // namespace schema
