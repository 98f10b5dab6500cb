// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "rating/player.h"

// Rows of the players and bans tables as the rating's values, the same for
// both backends. A Row gives column i as text (row.text(i)) and as a whole
// number (row.number(i)); the columns are schema::player_columns and
// schema::entry_columns, in that order, or for a ban: rating, name,
// location, banned_at.
namespace rows {

// A rating letter the schema does not allow reads as the men's: the
// database's CHECK keeps any other out.
template <typename Row> Rating rating(const Row &row, int column)
{
    return rating_from_letter(row.text(column)).value_or(Rating::men);
}

template <typename Row> PlayerRecord player_record(const Row &row)
{
    PlayerRecord record;
    record.player_id = row.number(0);
    record.rating = rating(row, 1);
    record.name = row.text(2);
    record.location = row.text(3);
    record.location_key = row.text(4);
    record.best = int(row.number(5));
    record.best_at = row.number(6);
    return record;
}

template <typename Row> PlayerEntry player_entry(const Row &row)
{
    PlayerEntry entry;
    entry.id = row.number(0);
    entry.rating = rating(row, 1);
    entry.name = row.text(2);
    entry.location = row.text(3);
    entry.best = int(row.number(4));
    entry.best_at_ms = row.number(5);
    entry.submissions = int(row.number(6));
    return entry;
}

template <typename Row> PlayerEntry ban_entry(const Row &row)
{
    PlayerEntry entry;
    entry.rating = rating(row, 0);
    entry.name = row.text(1);
    entry.location = row.text(2);
    entry.best_at_ms = row.number(3);
    return entry;
}

} // namespace rows
