// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "rating/player.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Every counted player of both ratings in rating order (ListingKey), the
// world's and each location's, in memory: a page of the rating, and how many
// players come before it, cost a few dozen steps at any depth. A player is
// known by id; a best of 0 takes them out.
class RatingOrder
{
    struct Data;

public:
    RatingOrder();
    ~RatingOrder();
    RatingOrder(RatingOrder &&) noexcept;
    RatingOrder &operator=(RatingOrder &&) noexcept;

    // Puts a player where their best and its time place them (or takes them
    // out, for best 0), moving them from where they stood.
    void set(qint64 player_id, Rating rating, const QString &location_key, int best,
             qint64 best_at);

    // Up to limit players of a rating (of one location unless location_key is
    // empty) after key in rating order, or before it, from the top when key
    // is empty; in rating order either way.
    std::vector<ListingKey> list(Rating rating, const QString &location_key,
                                 const std::optional<ListingKey> &key, ListingDirection direction,
                                 int limit) const;
    // Players ahead of key in rating order, and those with a best above key's.
    qint64 ahead_of(Rating rating, const QString &location_key, const ListingKey &key) const;
    qint64 above(Rating rating, const QString &location_key, int best) const;

    // Where a player stands: nothing when the order does not count them.
    struct Standing
    {
        Rating rating;
        QString location_key;
        ListingKey key;
    };
    std::optional<Standing> find(qint64 player_id) const;

    qint64 players(Rating rating) const;

    // A fresh order from players in any order, faster than one set() each:
    // add them all, then finish.
    class Loader
    {
    public:
        Loader();
        ~Loader();
        void add(qint64 player_id, Rating rating, const QString &location_key, int best,
                 qint64 best_at);
        RatingOrder finish();

    private:
        std::unique_ptr<Data> data;
    };

private:
    std::unique_ptr<Data> data;
};
