// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "rating/ratingorder.h"

#include <mutex>
#include <optional>

// The rating order that a server's readers share, and how far into the
// database's change log it stands: the stores that list players bring it up
// to date from the log (schema.h) before each listing, as PlaceLog does for
// places, so that every server lists what every other has committed.
class SharedOrder
{
public:
    // Held while the order is brought up to date and read.
    std::mutex mutex;

    bool loaded() const { return built.has_value(); }
    // The order built from every player, and the last change it includes.
    void load(RatingOrder order, qint64 through)
    {
        built = std::move(order);
        applied_seq = through;
    }
    // False when the log was pruned past changes the order still needs.
    bool holds_from(qint64 pruned_through) const { return pruned_through <= applied_seq; }
    void apply(qint64 seq, qint64 player_id, Rating rating, const QString &location_key,
               int new_best, qint64 best_at)
    {
        if (seq <= applied_seq)
            return;
        built->set(player_id, rating, location_key, new_best, best_at);
        applied_seq = seq;
    }
    qint64 applied() const { return applied_seq; }
    const RatingOrder &order() const { return *built; }

private:
    std::optional<RatingOrder> built;
    qint64 applied_seq = 0;
};
