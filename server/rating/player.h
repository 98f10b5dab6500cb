// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "rating/submission.h"

#include <QString>

#include <optional>
#include <vector>

// A player's position in rating order: the higher best first, then the one
// who set it earlier, then the lower id. Every player has a different key.
struct ListingKey
{
    int best = 0;
    qint64 best_at = 0; // milliseconds since 1970 UTC
    qint64 player_id = 0;

    friend bool operator==(const ListingKey &a, const ListingKey &b)
    {
        return a.best == b.best && a.best_at == b.best_at && a.player_id == b.player_id;
    }
};

// Which way a listing goes from its key.
enum class ListingDirection { after, before };

// Where a player stands after a submission was stored.
struct Standing
{
    qint64 player_id = 0;
    Rating rating = Rating::men;
    int best = 0;          // the player's best value, this submission included
    int world_place = 0;   // 1 + players of the rating with a higher best
    int local_place = 0;   // the same within the player's location; 0 when they gave none
    bool improved = false; // this submission set the best (a first one always does)
    bool banned = false;   // the player is banned: nothing was stored
};

// One player as the rating shows them.
struct PlayerRecord
{
    qint64 player_id = 0;
    Rating rating = Rating::men;
    QString name;
    QString location;
    QString location_key;
    int best = 0;
    qint64 best_at = 0;
    int place = 0; // competition place in the listing's rating or location

    ListingKey key() const { return ListingKey{best, best_at, player_id}; }
};

// Consecutive players of a rating, in rating order.
struct Listing
{
    std::vector<PlayerRecord> rows;
    // Players of the same rating (and location) ahead of the first row in
    // rating order, and those among them with a strictly higher best.
    qint64 ahead_of_first = 0;
    qint64 above_first = 0;
};

struct PlayerCounts
{
    qint64 men = 0;
    qint64 women = 0;
};

// A player as the operator's listing shows them.
struct PlayerEntry
{
    qint64 id = 0;
    Rating rating = Rating::men;
    QString name;
    QString location;
    int best = 0;
    qint64 best_at_ms = 0;
    int submissions = 0;
};

// Who the operator means: a rating and the compared name and location keys
// (identity_key); an empty filter matches any.
struct PlayerFilter
{
    std::optional<Rating> rating;
    QString name_key;
    std::optional<QString> location_key;
};

// What a submission leaves as the player's best.
struct KeptBest
{
    int best = 0;
    bool improved = false; // the submission set it
};

// A new player (best_so_far 0) starts with the value; a known one keeps the
// higher of the value and the best so far, so a lower value changes nothing.
constexpr KeptBest keep_best(int best_so_far, int value)
{
    return value > best_so_far ? KeptBest{value, true} : KeptBest{best_so_far, false};
}
