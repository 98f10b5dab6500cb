// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "rating/ratingorder.h"

#include <QHash>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

namespace {

// Rating order: the higher best first, then the earlier, then the lower id.
struct RatingOrderLess
{
    bool operator()(const ListingKey &a, const ListingKey &b) const
    {
        if (a.best != b.best)
            return a.best > b.best;
        if (a.best_at != b.best_at)
            return a.best_at < b.best_at;
        return a.player_id < b.player_id;
    }
};

// A red-black tree whose nodes know their subtree's size: a key's position,
// and the key at a position, in logarithmic time (GCC's policy-based trees).
using Ordered = __gnu_pbds::tree<ListingKey, __gnu_pbds::null_type, RatingOrderLess,
                                 __gnu_pbds::rb_tree_tag,
                                 __gnu_pbds::tree_order_statistics_node_update>;

struct QStringHash
{
    std::size_t operator()(const QString &text) const { return qHash(text); }
};

// Before every key of players with this best.
ListingKey first_of(int best)
{
    return ListingKey{best, std::numeric_limits<qint64>::min(),
                      std::numeric_limits<qint64>::min()};
}

} // namespace

struct RatingOrder::Data
{
    struct Rated
    {
        Ordered world;
        // A location's order stays while the server runs, so that a player's
        // entry may point at it.
        std::unordered_map<QString, std::unique_ptr<Ordered>, QStringHash> locations;
    };
    struct Entry
    {
        Ordered *local = nullptr; // none without a location
        const QString *location_key = nullptr;
        qint64 best_at = 0;
        int best = 0;
        Rating rating = Rating::men;
    };

    std::array<Rated, 2> ratings;
    std::unordered_map<qint64, Entry> players;

    Rated &rated(Rating rating) { return ratings[rating == Rating::women ? 1 : 0]; }
    const Rated &rated(Rating rating) const { return ratings[rating == Rating::women ? 1 : 0]; }

    // The order a listing walks; nothing for a location nobody has played from.
    const Ordered *order(Rating rating, const QString &location_key) const
    {
        const Rated &r = rated(rating);
        if (location_key.isEmpty())
            return &r.world;
        const auto found = r.locations.find(location_key);
        return found == r.locations.end() ? nullptr : found->second.get();
    }
};

RatingOrder::RatingOrder() : data(std::make_unique<Data>()) {}
RatingOrder::~RatingOrder() = default;
RatingOrder::RatingOrder(RatingOrder &&) noexcept = default;
RatingOrder &RatingOrder::operator=(RatingOrder &&) noexcept = default;

void RatingOrder::set(qint64 player_id, Rating rating, const QString &location_key, int best,
                      qint64 best_at)
{
    const auto known = data->players.find(player_id);
    if (known != data->players.end()) {
        const Data::Entry &was = known->second;
        const ListingKey old_key{was.best, was.best_at, player_id};
        data->rated(was.rating).world.erase(old_key);
        if (was.local)
            was.local->erase(old_key);
        if (best <= 0) {
            data->players.erase(known);
            return;
        }
    } else if (best <= 0) {
        return;
    }

    Data::Entry entry;
    entry.rating = rating;
    entry.best = best;
    entry.best_at = best_at;
    Data::Rated &rated = data->rated(rating);
    if (!location_key.isEmpty()) {
        auto local = rated.locations.find(location_key);
        if (local == rated.locations.end())
            local = rated.locations.emplace(location_key, std::make_unique<Ordered>()).first;
        entry.local = local->second.get();
        entry.location_key = &local->first;
    }
    const ListingKey key{best, best_at, player_id};
    rated.world.insert(key);
    if (entry.local)
        entry.local->insert(key);
    data->players[player_id] = entry;
}

std::vector<ListingKey> RatingOrder::list(Rating rating, const QString &location_key,
                                          const std::optional<ListingKey> &key,
                                          ListingDirection direction, int limit) const
{
    std::vector<ListingKey> keys;
    const Ordered *order = data->order(rating, location_key);
    if (!order || limit <= 0)
        return keys;
    if (direction == ListingDirection::after) {
        for (auto it = key ? order->upper_bound(*key) : order->begin();
             it != order->end() && int(keys.size()) < limit; ++it)
            keys.push_back(*it);
        return keys;
    }
    if (!key)
        return keys;
    for (auto it = order->lower_bound(*key); it != order->begin() && int(keys.size()) < limit;)
        keys.push_back(*--it);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

qint64 RatingOrder::ahead_of(Rating rating, const QString &location_key,
                             const ListingKey &key) const
{
    const Ordered *order = data->order(rating, location_key);
    return order ? qint64(order->order_of_key(key)) : 0;
}

qint64 RatingOrder::above(Rating rating, const QString &location_key, int best) const
{
    const Ordered *order = data->order(rating, location_key);
    return order ? qint64(order->order_of_key(first_of(best))) : 0;
}

std::optional<RatingOrder::Standing> RatingOrder::find(qint64 player_id) const
{
    const auto found = data->players.find(player_id);
    if (found == data->players.end())
        return std::nullopt;
    const Data::Entry &entry = found->second;
    return Standing{entry.rating, entry.location_key ? *entry.location_key : QString(),
                    ListingKey{entry.best, entry.best_at, player_id}};
}

qint64 RatingOrder::players(Rating rating) const
{
    return qint64(data->rated(rating).world.size());
}
