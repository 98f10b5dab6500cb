// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "rating/submission.h"

#include <QString>

#include <memory>
#include <vector>

// How many players of each rating, and of each location in it, hold each
// best value, in memory: "how many are above v" costs a few dozen steps
// whatever the number of players. A player is counted by their best alone;
// 0 stands for "not counted" (a new player, or one taken away).
class PlaceIndex
{
    struct Data;

public:
    PlaceIndex();
    ~PlaceIndex();
    PlaceIndex(PlaceIndex &&) noexcept;
    PlaceIndex &operator=(PlaceIndex &&) noexcept;

    // Moves a player's best from old_best to new_best.
    void move(Rating rating, const QString &location_key, int old_best, int new_best);

    // 1 + the players of the rating with a higher best.
    int world_place(Rating rating, int best) const;
    // 1 + those of the location with a higher best; 0 when location_key is empty.
    int local_place(Rating rating, const QString &location_key, int best) const;
    // The players the index counts in a rating.
    qint64 players(Rating rating) const;

    // A fresh index from players in any order, faster than one move each:
    // add them all, then finish.
    class Loader
    {
    public:
        Loader();
        ~Loader();
        void add(Rating rating, const QString &location_key, int best);
        PlaceIndex finish();

    private:
        std::unique_ptr<Data> data;
    };

private:
    std::unique_ptr<Data> data;
};
