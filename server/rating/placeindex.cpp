// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "rating/placeindex.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <map>
#include <variant>

namespace {

// A location moves from a sorted list to a tree of its own past this many
// players: a move in the list shifts up to 128 kB, a tree takes 5 MB.
constexpr std::size_t list_limit = 32768;

// Counts per value 1..value_limit as a Fenwick tree: a prefix sum and a
// change each walk at most 21 nodes. Values above value_limit, which no
// submission passes but an operator's database might hold, are counted
// aside, exactly all the same.
class ValueTree
{
public:
    // Slot 0 is unused, so values 1..value_limit index the vector directly.
    ValueTree() : tree(std::size_t(value_limit) + 1, 0) {}

    // Builds the tree in one pass from plain counts per value.
    explicit ValueTree(std::vector<qint32> counts) : tree(std::move(counts))
    {
        tree.resize(std::size_t(value_limit) + 1, 0);
        // total is summed from the plain counts before the loop below folds them into overlapping
        // subtree sums.
        for (const qint32 count : tree)
            total += count;
        for (std::size_t i = 1; i < tree.size(); ++i) {
            // ~i + 1 is -i in two's complement, so i & -i is i's lowest set bit, and i plus that
            // bit is the node whose range covers i. For i = 6 the bit is 2, so node 8 gathers node
            // 6's sum.
            const std::size_t parent = i + (i & (~i + 1));
            if (parent < tree.size())
                tree[parent] += tree[i];
        }
    }

    void add(int value, int change)
    {
        // Bests of 0 or below are not counted, not even in total, so they never take a place.
        if (value <= 0)
            return;
        total += change;
        if (value > value_limit) {
            // Erasing at zero keeps only values still held in higher, so above() walks no empty
            // entries.
            if ((higher[value] += change) == 0)
                higher.erase(value);
            return;
        }
        for (std::size_t i = std::size_t(value); i < tree.size(); i += i & (~i + 1))
            tree[i] += change;
    }

    // Players with a best strictly above value.
    qint64 above(int value) const
    {
        // No tree value lies above value_limit, so only the counts held aside matter;
        // above(value_limit) sums every value in higher.
        if (value >= value_limit) {
            qint64 count = 0;
            for (auto it = higher.upper_bound(value); it != higher.end(); ++it)
                count += it->second;
            return count;
        }
        qint64 up_to = 0;
        // This is a prefix sum over 1..value; a negative value clamps to 0, giving up_to 0 and the
        // whole total.
        for (std::size_t i = std::size_t(std::max(value, 0)); i > 0; i -= i & (~i + 1))
            up_to += tree[i];
        return total - up_to;
    }

    qint64 size() const { return total; }

private:
    std::vector<qint32> tree; // [0] unused
    std::map<int, qint32> higher;
    qint64 total = 0;
};

// Holds one location's bests as a sorted vector, one entry per player, until it grows past
// list_limit; it then becomes a ValueTree and stays one.
class LocationCounts
{
public:
    void add(int value, int change)
    {
        if (auto *list = std::get_if<std::vector<int>>(&counts)) {
            if (change > 0) {
                // upper_bound keeps the list sorted with equal values together; each insert shifts
                // the later elements, which list_limit bounds.
                list->insert(std::upper_bound(list->begin(), list->end(), value), value);
                if (list->size() > list_limit)
                    to_tree();
            } else {
                // One copy of the value is erased if present; a value not in the list changes
                // nothing.
                const auto at = std::lower_bound(list->begin(), list->end(), value);
                if (at != list->end() && *at == value)
                    list->erase(at);
            }
            return;
        }
        std::get<ValueTree>(counts).add(value, change);
    }

    qint64 above(int value) const
    {
        if (const auto *list = std::get_if<std::vector<int>>(&counts))
            return list->end() - std::upper_bound(list->begin(), list->end(), value);
        return std::get<ValueTree>(counts).above(value);
    }

    bool empty() const
    {
        if (const auto *list = std::get_if<std::vector<int>>(&counts))
            return list->empty();
        return std::get<ValueTree>(counts).size() == 0;
    }

    // The loader's unsorted list, put in order.
    void loaded()
    {
        // This requires the list state and is meant to run once, after the loader's pushes.
        auto &list = std::get<std::vector<int>>(counts);
        std::sort(list.begin(), list.end());
        list.shrink_to_fit();
        if (list.size() > list_limit)
            to_tree();
    }
    void push(int value) { std::get<std::vector<int>>(counts).push_back(value); }

private:
    void to_tree()
    {
        std::vector<qint32> per_value(std::size_t(value_limit) + 1, 0);
        // The list is moved out first because assigning the tree to counts replaces the variant.
        const std::vector<int> list = std::move(std::get<std::vector<int>>(counts));
        for (const int value : list) {
            if (value > 0 && value <= value_limit)
                ++per_value[std::size_t(value)];
        }
        ValueTree tree(std::move(per_value));
        // The tree's constructor takes only values 1..value_limit, so higher values are added one
        // by one afterwards; values of 0 or below are dropped.
        for (const int value : list) {
            if (value > value_limit)
                tree.add(value, 1);
        }
        counts = std::move(tree);
    }

    std::variant<std::vector<int>, ValueTree> counts;
};

} // namespace

// Every array holds slot 0 for men's and slot 1 for women's; loaded and loaded_higher serve only
// the Loader before finish.
struct PlaceIndex::Data
{
    std::array<ValueTree, 2> world;
    std::array<QHash<QString, LocationCounts>, 2> locations;
    // The loader's plain counts per value, before the trees are built.
    std::array<std::vector<qint32>, 2> loaded;
    std::array<std::vector<int>, 2> loaded_higher;
};

namespace {

std::size_t slot(Rating rating)
{
    // Any rating other than women's maps to slot 0.
    return rating == Rating::women ? 1 : 0;
}

} // namespace

PlaceIndex::PlaceIndex() : data(std::make_unique<Data>())
{}

PlaceIndex::~PlaceIndex() = default;
PlaceIndex::PlaceIndex(PlaceIndex &&) noexcept = default;
PlaceIndex &PlaceIndex::operator=(PlaceIndex &&) noexcept = default;

void PlaceIndex::move(Rating rating, const QString &location_key, int old_best, int new_best)
{
    // Equal bests change no count and create no location entry.
    if (old_best == new_best)
        return;
    ValueTree &world = data->world[slot(rating)];
    world.add(old_best, -1);
    world.add(new_best, 1);
    if (location_key.isEmpty())
        return;
    QHash<QString, LocationCounts> &locations = data->locations[slot(rating)];
    // operator[] creates an entry for a new location; the empty check below removes it again if it
    // holds nobody.
    LocationCounts &local = locations[location_key];
    if (old_best > 0)
        local.add(old_best, -1);
    if (new_best > 0)
        local.add(new_best, 1);
    if (local.empty())
        locations.remove(location_key);
}

int PlaceIndex::world_place(Rating rating, int best) const
{
    // A place is one more than the players strictly above, so ties share it: with bests 9, 7 and
    // 7, both 7s get place 2.
    return int(1 + data->world[slot(rating)].above(best));
}

int PlaceIndex::local_place(Rating rating, const QString &location_key, int best) const
{
    // 0 means no local place for a player without a location.
    if (location_key.isEmpty())
        return 0;
    const QHash<QString, LocationCounts> &locations = data->locations[slot(rating)];
    const auto found = locations.constFind(location_key);
    // A location not in the index has no one above, so the place is 1.
    return int(1 + (found == locations.constEnd() ? 0 : found->above(best)));
}

qint64 PlaceIndex::players(Rating rating) const
{
    return data->world[slot(rating)].size();
}

PlaceIndex::Loader::Loader() : data(std::make_unique<Data>())
{
    // Each per-rating count vector gets value_limit + 1 zeros, so a best indexes it directly.
    for (std::vector<qint32> &counts : data->loaded)
        counts.assign(std::size_t(value_limit) + 1, 0);
}

PlaceIndex::Loader::~Loader() = default;

void PlaceIndex::Loader::add(Rating rating, const QString &location_key, int best)
{
    if (best <= 0)
        return;
    if (best <= value_limit)
        ++data->loaded[slot(rating)][std::size_t(best)];
    else
        data->loaded_higher[slot(rating)].push_back(best);
    if (!location_key.isEmpty())
        data->locations[slot(rating)][location_key].push(best);
}

PlaceIndex PlaceIndex::Loader::finish()
{
    for (std::size_t rating = 0; rating < 2; ++rating) {
        // Each world tree is built in one pass from the counts; the emptied vectors are reset to
        // free their memory.
        data->world[rating] = ValueTree(std::move(data->loaded[rating]));
        data->loaded[rating] = {};
        for (const int best : data->loaded_higher[rating])
            data->world[rating].add(best, 1);
        data->loaded_higher[rating] = {};
        // Each location's list is sorted once and turned into a tree if it is past list_limit.
        for (LocationCounts &local : data->locations[rating])
            local.loaded();
    }
    PlaceIndex index;
    // This leaves the Loader with no data, so finish comes once, after the last add.
    index.data = std::move(data);
    return index;
}
