// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "rating/ratingorder.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

namespace {

// Rating order: the higher best first, then the earlier, then the lower id.
bool in_order(const ListingKey &a, const ListingKey &b)
{
    // No two players share a key, so this strict order never calls two distinct keys equal. For
    // example, best 600 comes before best 500, and two bests of 500 set at the same millisecond
    // fall back to the lower id.
    if (a.best != b.best)
        return a.best > b.best;
    if (a.best_at != b.best_at)
        return a.best_at < b.best_at;
    return a.player_id < b.player_id;
}

// Before every key of players with this best.
ListingKey first_of(int best)
{
    // The smallest best_at and player_id put this key after every player with a higher best and
    // before every real key with this best. Its rank is therefore the count of strictly higher
    // bests: with bests 900, 700 and 700, rank(first_of(700)) is 1.
    return ListingKey{best, std::numeric_limits<qint64>::min(),
                      std::numeric_limits<qint64>::min()};
}

// Keys in rating order, in sorted blocks of at most block_limit, with a
// Fenwick tree over the blocks' sizes: finding a key's block is a binary
// search over the blocks' last keys, its position a prefix sum plus one
// within the block, an insert or erase a move within one block. At a million
// players that is about a thousand blocks of a few kilobytes each, 24 bytes
// a player, built in one pass from sorted keys.
class OrderedKeys
{
public:
    // A block may hold up to this many keys. An insert that would make it 1025 splits it into
    // halves of 512 and 513.
    static constexpr std::size_t block_limit = 1024;

    // Replaces the keys by these, sorted.
    void assign_sorted(const std::vector<ListingKey> &keys)
    {
        blocks.clear();
        // Loaded blocks are filled only half way, 512 keys each, so that many inserts fit before
        // the first split. For example, 1300 keys become blocks of 512, 512 and 276.
        for (std::size_t first = 0; first < keys.size(); first += block_limit / 2) {
            const std::size_t last = std::min(keys.size(), first + block_limit / 2);
            blocks.emplace_back(keys.begin() + std::ptrdiff_t(first),
                                keys.begin() + std::ptrdiff_t(last));
        }
        total = keys.size();
        rebuild_sizes();
    }

    void insert(const ListingKey &key)
    {
        // block_for needs at least one block, so the first key makes the first block directly.
        if (blocks.empty()) {
            blocks.push_back({key});
            total = 1;
            rebuild_sizes();
            return;
        }
        // The first block whose last key is not before the new key is the one whose range covers
        // it, so inserting there keeps each block and the sequence of blocks in rating order. A
        // key after every other key lands at the end of the last block.
        const std::size_t b = block_for(key);
        std::vector<ListingKey> &block = blocks[b];
        block.insert(std::lower_bound(block.begin(), block.end(), key, in_order), key);
        ++total;
        // While the block stays within the limit, one Fenwick update suffices. A split shifts the
        // index of every later block, so the whole tree is rebuilt instead.
        if (block.size() <= block_limit) {
            add_size(b, 1);
            return;
        }
        // Split in two halves.
        std::vector<ListingKey> upper(block.begin() + std::ptrdiff_t(block.size() / 2),
                                      block.end());
        // The upper half was copied out just above, so this keeps the lower half in place.
        block.resize(block.size() / 2);
        blocks.insert(blocks.begin() + std::ptrdiff_t(b) + 1, std::move(upper));
        rebuild_sizes();
    }

    void erase(const ListingKey &key)
    {
        if (blocks.empty())
            return;
        const std::size_t b = block_for(key);
        std::vector<ListingKey> &block = blocks[b];
        const auto found = std::lower_bound(block.begin(), block.end(), key, in_order);
        // Erasing a key that is not stored is a no-op and leaves total unchanged.
        if (found == block.end() || !(*found == key))
            return;
        block.erase(found);
        --total;
        if (!block.empty()) {
            add_size(b, -1);
            return;
        }
        // No block is ever left empty, because block_for reads block.back() of every block.
        blocks.erase(blocks.begin() + std::ptrdiff_t(b));
        rebuild_sizes();
    }

    // Keys strictly before key.
    qint64 rank(const ListingKey &key) const
    {
        if (blocks.empty())
            return 0;
        const std::size_t b = block_for(key);
        const std::vector<ListingKey> &block = blocks[b];
        // The sizes of the earlier blocks plus the position inside this block give the number of
        // keys strictly before key. The key itself need not be stored.
        return sizes_before(b) +
               (std::lower_bound(block.begin(), block.end(), key, in_order) - block.begin());
    }

    // Up to limit keys after key (from the first without one).
    std::vector<ListingKey> after(const std::optional<ListingKey> &key, int limit) const
    {
        std::vector<ListingKey> keys;
        std::size_t b = 0;
        std::size_t i = 0;
        if (key && !blocks.empty()) {
            b = block_for(*key);
            const std::vector<ListingKey> &block = blocks[b];
            // upper_bound skips the key itself, so a page continues after its last row. If the key
            // is not stored, the page starts at the first key after it.
            i = std::size_t(std::upper_bound(block.begin(), block.end(), *key, in_order) -
                            block.begin());
        }
        // The walk carries on through the following blocks from their start (i reset to 0) until
        // limit keys are gathered or the keys run out.
        for (; b < blocks.size() && int(keys.size()) < limit; ++b, i = 0) {
            for (; i < blocks[b].size() && int(keys.size()) < limit; ++i)
                keys.push_back(blocks[b][i]);
        }
        return keys;
    }

    // Up to limit keys before key, in rating order.
    std::vector<ListingKey> before(const ListingKey &key, int limit) const
    {
        std::vector<ListingKey> keys;
        if (blocks.empty())
            return keys;
        std::size_t b = block_for(key);
        // lower_bound excludes the key itself. The walk then steps backwards, crossing into
        // earlier blocks, and the result is reversed into rating order.
        std::size_t i = std::size_t(
            std::lower_bound(blocks[b].begin(), blocks[b].end(), key, in_order) -
            blocks[b].begin());
        while (int(keys.size()) < limit) {
            if (i == 0) {
                if (b == 0)
                    break;
                --b;
                i = blocks[b].size();
                continue;
            }
            keys.push_back(blocks[b][--i]);
        }
        std::reverse(keys.begin(), keys.end());
        return keys;
    }

    std::size_t size() const { return total; }

private:
    // The first block whose last key is not before key; the last block when
    // key comes after every key.
    std::size_t block_for(const ListingKey &key) const
    {
        // partition_point needs the blocks in rating order; its predicate holds exactly for the
        // blocks lying wholly before key. Callers check that blocks is not empty first.
        const auto found = std::partition_point(
            blocks.begin(), blocks.end(),
            [&key](const std::vector<ListingKey> &block) { return in_order(block.back(), key); });
        return found == blocks.end() ? blocks.size() - 1 : std::size_t(found - blocks.begin());
    }

    void rebuild_sizes()
    {
        // This is the linear Fenwick build: each node adds its total to its parent i + lowbit(i),
        // where ~i + 1 is -i and i & -i is the lowest set bit. For example, node 6 feeds node 8.
        sizes.assign(blocks.size() + 1, 0);
        for (std::size_t i = 1; i < sizes.size(); ++i) {
            sizes[i] += qint64(blocks[i - 1].size());
            const std::size_t parent = i + (i & (~i + 1));
            if (parent < sizes.size())
                sizes[parent] += sizes[i];
        }
    }

    void add_size(std::size_t block, qint64 change)
    {
        // Block b sits at tree index b + 1, since index 0 is unused.
        for (std::size_t i = block + 1; i < sizes.size(); i += i & (~i + 1))
            sizes[i] += change;
    }

    qint64 sizes_before(std::size_t block) const
    {
        qint64 sum = 0;
        // This sums blocks 0 to b-1. For b = 3, sizes[3] covers block 2 and sizes[2] covers blocks
        // 0 and 1.
        for (std::size_t i = block; i > 0; i -= i & (~i + 1))
            sum += sizes[i];
        return sum;
    }

    std::vector<std::vector<ListingKey>> blocks;
    std::vector<qint64> sizes; // Fenwick tree, [0] unused
    std::size_t total = 0;
};

struct QStringHash
{
    // This lets std::unordered_map hash QString keys through Qt's qHash.
    std::size_t operator()(const QString &text) const { return qHash(text); }
};

} // namespace

struct RatingOrder::Data
{
    struct Location
    {
        QString key;
        OrderedKeys order;
        // Keys collect here unsorted and are only sorted and moved into order by Loader::finish.
        std::vector<ListingKey> loading; // while a Loader adds players
    };
    struct Rated
    {
        OrderedKeys world;
        std::vector<ListingKey> loading;
        // A location stays while the server runs, so that a player's entry
        // may point at it.
        std::unordered_map<QString, std::unique_ptr<Location>, QStringHash> locations;

        Location &location(const QString &location_key)
        {
            auto found = locations.find(location_key);
            if (found == locations.end()) {
                // Each Location is owned through a unique_ptr and none is ever erased, so the
                // pointer kept in an Entry stays valid while the map grows.
                auto added = std::make_unique<Location>();
                added->key = location_key;
                found = locations.emplace(location_key, std::move(added)).first;
            }
            return *found->second;
        }
    };
    struct Entry
    {
        // The Entry stores the old rating and location, so set can remove a player's key from
        // exactly where it was, even when the rating or location changes.
        Location *location = nullptr; // none for a player without one
        qint64 best_at = 0;
        int best = 0;
        Rating rating = Rating::men;
    };

    // Index 0 holds men and index 1 holds women, as chosen by rated().
    std::array<Rated, 2> ratings;
    std::unordered_map<qint64, Entry> players;

    // A player's entry, their location's order made when it is the first.
    Entry entry(Rating rating, const QString &location_key, int best, qint64 best_at)
    {
        Entry made;
        made.rating = rating;
        made.best = best;
        made.best_at = best_at;
        // This creates the location on first use, so a location exists from its first counted
        // player onward.
        if (!location_key.isEmpty())
            made.location = &rated(rating).location(location_key);
        return made;
    }

    Rated &rated(Rating rating) { return ratings[rating == Rating::women ? 1 : 0]; }
    const Rated &rated(Rating rating) const { return ratings[rating == Rating::women ? 1 : 0]; }

    // The order a listing walks; nothing for a location nobody has played from.
    const OrderedKeys *order(Rating rating, const QString &location_key) const
    {
        const Rated &r = rated(rating);
        // An empty location key selects the world order. An unknown location gives nullptr, so
        // list returns nothing and ahead_of and above return 0.
        if (location_key.isEmpty())
            return &r.world;
        const auto found = r.locations.find(location_key);
        return found == r.locations.end() ? nullptr : &found->second->order;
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
        // The old key is rebuilt from the stored entry, not from the new arguments, because the
        // old best and time are needed to find it.
        const ListingKey old_key{was.best, was.best_at, player_id};
        data->rated(was.rating).world.erase(old_key);
        if (was.location)
            was.location->order.erase(old_key);
        // A best of 0 or less removes a known player entirely. For an unknown player it changes
        // nothing, and no empty location is created.
        if (best <= 0) {
            data->players.erase(known);
            return;
        }
    } else if (best <= 0) {
        return;
    }

    const Data::Entry entry = data->entry(rating, location_key, best, best_at);
    const ListingKey key{best, best_at, player_id};
    data->rated(rating).world.insert(key);
    if (entry.location)
        entry.location->order.insert(key);
    // This overwrites any previous entry for the id, keeping players in step with the orders.
    data->players[player_id] = entry;
}

std::vector<ListingKey> RatingOrder::list(Rating rating, const QString &location_key,
                                          const std::optional<ListingKey> &key,
                                          ListingDirection direction, int limit) const
{
    const OrderedKeys *order = data->order(rating, location_key);
    // A limit of 0 or less gives an empty page.
    if (!order || limit <= 0)
        return {};
    if (direction == ListingDirection::after)
        return order->after(key, limit);
    // Without a key there is nothing before the top, so a page going before is empty.
    return key ? order->before(*key, limit) : std::vector<ListingKey>();
}

qint64 RatingOrder::ahead_of(Rating rating, const QString &location_key,
                             const ListingKey &key) const
{
    const OrderedKeys *order = data->order(rating, location_key);
    // This is the rank of the key itself, counting only keys strictly before it.
    return order ? order->rank(key) : 0;
}

qint64 RatingOrder::above(Rating rating, const QString &location_key, int best) const
{
    const OrderedKeys *order = data->order(rating, location_key);
    return order ? order->rank(first_of(best)) : 0;
}

std::optional<RatingOrder::Standing> RatingOrder::find(qint64 player_id) const
{
    const auto found = data->players.find(player_id);
    if (found == data->players.end())
        return std::nullopt;
    const Data::Entry &entry = found->second;
    // A player without a location is reported with an empty location key.
    return Standing{entry.rating, entry.location ? entry.location->key : QString(),
                    ListingKey{entry.best, entry.best_at, player_id}};
}

qint64 RatingOrder::players(Rating rating) const
{
    return qint64(data->rated(rating).world.size());
}

RatingOrder::Loader::Loader() : data(std::make_unique<Data>()) {}
RatingOrder::Loader::~Loader() = default;

void RatingOrder::Loader::add(qint64 player_id, Rating rating, const QString &location_key,
                              int best, qint64 best_at)
{
    // Bests of 0 or less are not counted, which matches set.
    if (best <= 0)
        return;
    const Data::Entry entry = data->entry(rating, location_key, best, best_at);
    const ListingKey key{best, best_at, player_id};
    data->rated(rating).loading.push_back(key);
    if (entry.location)
        entry.location->loading.push_back(key);
    data->players[player_id] = entry;
}

RatingOrder RatingOrder::Loader::finish()
{
    const auto build = [](OrderedKeys &order, std::vector<ListingKey> &keys) {
        // Each order is sorted once and built in one pass. Swapping with an empty vector frees the
        // loading memory, which clear() would keep.
        std::sort(keys.begin(), keys.end(), in_order);
        order.assign_sorted(keys);
        std::vector<ListingKey>().swap(keys);
    };
    for (Data::Rated &rated : data->ratings) {
        build(rated.world, rated.loading);
        for (auto &[key, location] : rated.locations)
            build(location->order, location->loading);
    }
    RatingOrder order;
    // Moving the whole Data keeps every Location at its address, so each Entry's pointer stays
    // valid in the returned order. The loader is then left with an empty Data.
    order.data = std::move(data);
    data = std::make_unique<Data>();
    return order;
}
