// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// The rating order in memory: built at once or player by player, moved and
// taken away, it lists and counts as a plain sorted set of the same players.

#include "rating/ratingorder.h"

#include <QtTest>

#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// Orders keys as the rating lists them: higher best first, then earlier best_at, then lower
// player_id. Swapping a and b only in the best position makes best descend while the other two
// fields ascend. Example: {300, 1005, 4} comes before {300, 1005, 9}, and both come before {200,
// 1000, 1}.
struct InOrder
{
    bool operator()(const ListingKey &a, const ListingKey &b) const
    {
        return std::tie(b.best, a.best_at, a.player_id) < std::tie(a.best, b.best_at, b.player_id);
    }
};

struct Player
{
    Rating rating;
    QString location_key;
    int best;
    qint64 best_at;
};

// The same players, plainly: a sorted set per rating and per location.
struct Model
{
    // One entry per player id, so setting an id again replaces that player's earlier values.
    std::map<qint64, Player> players;

    std::vector<ListingKey> keys(Rating rating, const QString &location_key) const
    {
        std::set<ListingKey, InOrder> sorted;
        for (const auto &[id, p] : players) {
            // An empty location_key stands for the whole rating; any other key keeps only that
            // location's players.
            if (p.rating == rating && (location_key.isEmpty() || p.location_key == location_key))
                sorted.insert(ListingKey{p.best, p.best_at, id});
        }
        return {sorted.begin(), sorted.end()};
    }
};

// The list is used two ways. made_up gives each player one of these, where the empty one means no
// location. check_against lists each of them, where the empty one means the whole rating.
const QStringList locations{QString(), QStringLiteral("oulu"), QStringLiteral("turku")};

// Every page both ways, and the counts ahead of and above keys that are and
// are not there, against the model.
void check_against(const RatingOrder &order, const Model &model, std::mt19937 &random)
{
    for (const Rating rating : {Rating::men, Rating::women}) {
        for (const QString &location : locations) {
            const std::vector<ListingKey> expected = model.keys(rating, location);
            // players() counts a whole rating, so it is compared only on the empty location.
            if (location.isEmpty())
                QCOMPARE(order.players(rating), qint64(expected.size()));
            const int page = 37;
            // With no key, listing starts at the top. After each page, the last listed key is
            // where the next page starts.
            std::optional<ListingKey> key;
            for (std::size_t first = 0; first < expected.size(); first += page) {
                const std::vector<ListingKey> listed =
                    order.list(rating, location, key, ListingDirection::after, page);
                const std::vector<ListingKey> wanted(
                    expected.begin() + std::ptrdiff_t(first),
                    expected.begin() + std::ptrdiff_t(std::min(expected.size(), first + page)));
                QVERIFY(listed == wanted);
                // The first key of each page has exactly `first` keys ahead of it. Example: the
                // third page starts at index 74 and has 74 ahead.
                QCOMPARE(order.ahead_of(rating, location, listed.front()), qint64(first));
                key = listed.back();
            }
            // Listing on after the last key gives nothing. When the list is empty, listing from
            // the top also gives nothing.
            QVERIFY(order.list(rating, location, key, ListingDirection::after, page).empty());
            for (int probe = 0; probe < 50 && !expected.empty(); ++probe) {
                const std::size_t at = random() % expected.size();
                // A key between players: before the one at `at`.
                ListingKey between = expected[at];
                // Lowering player_id keeps best and best_at, so the key sorts just before
                // expected[at]. It may or may not match a real player; lower_bound counts the keys
                // strictly before it in either case.
                between.player_id -= 1;
                const std::size_t ahead = std::size_t(
                    std::lower_bound(expected.begin(), expected.end(), between, InOrder()) -
                    expected.begin());
                QCOMPARE(order.ahead_of(rating, location, between), qint64(ahead));
                const std::vector<ListingKey> before =
                    order.list(rating, location, expected[at], ListingDirection::before, page);
                // Listing before expected[at] gives up to `page` keys just ahead of it. Example:
                // at 50 gives indexes 13 to 49, and at 10 gives 0 to 9.
                const std::size_t from = at > std::size_t(page) ? at - page : 0;
                QVERIFY(before == std::vector<ListingKey>(expected.begin() + std::ptrdiff_t(from),
                                                          expected.begin() + std::ptrdiff_t(at)));
                const int best = expected[at].best;
                // above counts only strictly higher bests, so keys that tie with expected[at] are
                // not counted.
                QCOMPARE(order.above(rating, location, best),
                         qint64(std::count_if(expected.begin(), expected.end(),
                                              [best](const ListingKey &k) { return k.best > best; })));
            }
        }
    }
}

} // namespace

class TestRatingOrder : public QObject
{
    Q_OBJECT

private slots:
    void lists_and_counts_as_a_sorted_set_data();
    void lists_and_counts_as_a_sorted_set();
};

void TestRatingOrder::lists_and_counts_as_a_sorted_set_data()
{
    QTest::addColumn<int>("players");
    QTest::addColumn<bool>("loaded");
    // Enough players for many blocks, and many ties in best and in time.
    QTest::newRow("a few, player by player") << 40 << false;
    QTest::newRow("many, player by player") << 6000 << false;
    QTest::newRow("many, loaded at once") << 6000 << true;
}

void TestRatingOrder::lists_and_counts_as_a_sorted_set()
{
    QFETCH(int, players);
    QFETCH(bool, loaded);
    // The seed depends on `players`, so each data row gets its own repeatable sequence.
    std::mt19937 random(7 + players);
    std::uniform_int_distribution<int> value(1, 300);
    Model model;
    // Odd ids are women and even ids are men, and the location follows id mod 3. Bests run from 1
    // to 300 and best_at is one of 20 times from 1000, so ties in both are common.
    const auto made_up = [&](qint64 id) {
        return Player{id % 2 ? Rating::women : Rating::men, locations[int(id % 3)], value(random),
                      1000 + qint64(random() % 20)};
    };
    RatingOrder order;
    RatingOrder::Loader loader;
    for (qint64 id = 1; id <= players; ++id) {
        const Player p = made_up(id);
        model.players[id] = p;
        if (loaded)
            loader.add(id, p.rating, p.location_key, p.best, p.best_at);
        else
            order.set(id, p.rating, p.location_key, p.best, p.best_at);
    }
    if (loaded)
        order = loader.finish();
    check_against(order, model, random);

    // Raises, new players and players taken away, in any order.
    for (int change = 0; change < players; ++change) {
        // Ids reach a tenth past the first players, so some changes add new players. Example: with
        // 6000 players, ids run from 1 to 6600.
        const qint64 id = 1 + qint64(random() % std::uint32_t(players + players / 10));
        Player p = made_up(id);
        // Every seventh change removes a player. set is expected to take a player away on a best
        // of 0, matching the erase in the model.
        if (change % 7 == 0) {
            p.best = 0;
            model.players.erase(id);
        } else {
            model.players[id] = p;
        }
        // Rating and location follow the id, but best and best_at are drawn afresh, so an existing
        // player may move up or down.
        order.set(id, p.rating, p.location_key, p.best, p.best_at);
    }
    check_against(order, model, random);
    // The model's lowest remaining id must be found with exactly the location and key the model
    // holds for it.
    const auto &[id, player] = *model.players.begin();
    const std::optional<RatingOrder::Standing> found = order.find(id);
    QVERIFY(found);
    QCOMPARE(found->location_key, player.location_key);
    QVERIFY(found->key == (ListingKey{player.best, player.best_at, id}));
    // Ids never exceed players + players / 10, so players * 2 was never set.
    QVERIFY(!order.find(players * 2));
}

QTEST_GUILESS_MAIN(TestRatingOrder)
#include "tst_rating_order.moc"
