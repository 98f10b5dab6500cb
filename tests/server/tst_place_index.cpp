// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// The in-memory places: counted by moves or loaded at once, they give the
// places that plain counting gives.

#include "rating/placeindex.h"

#include <QtTest>

#include <map>
#include <random>
#include <vector>

namespace {

struct Player
{
    Rating rating;
    QString location_key;
    int best;
};

// 1 + the players of the rating (and location, when one is given) above best.
int counted_place(const std::vector<Player> &players, Rating rating, const QString &location_key,
                  int best, bool local)
{
    if (local && location_key.isEmpty())
        return 0;
    int above = 0;
    for (const Player &p : players)
        above += p.rating == rating && (!local || p.location_key == location_key) && p.best > best;
    return 1 + above;
}

} // namespace

class TestPlaceIndex : public QObject
{
    Q_OBJECT

private slots:
    void places_match_counting_data();
    void places_match_counting();
};

void TestPlaceIndex::places_match_counting_data()
{
    QTest::addColumn<int>("players");
    QTest::addColumn<int>("locations");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    QTest::newRow("a few players, many ties") << 40 << 3 << 1 << 12;
    QTest::newRow("spread over the whole range") << 3000 << 20 << 1 << value_limit;
    // One location large enough to leave its sorted list for a tree.
    QTest::newRow("one very large location") << 120000 << 1 << 100 << 5000;
    // Bests no submission passes, as an operator's database might hold.
    QTest::newRow("values above the limit") << 200 << 4 << value_limit - 50 << value_limit + 50;
}

void TestPlaceIndex::places_match_counting()
{
    QFETCH(int, players);
    QFETCH(int, locations);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(lowest, highest);
    std::uniform_int_distribution<int> location(0, locations);

    std::vector<Player> all;
    PlaceIndex moved;
    PlaceIndex::Loader loader;
    for (int i = 0; i < players; ++i) {
        const int town = location(random);
        Player p{i % 3 ? Rating::men : Rating::women,
                 town == locations ? QString() : QStringLiteral("town %1").arg(town),
                 value(random)};
        all.push_back(p);
        moved.move(p.rating, p.location_key, 0, p.best);
        loader.add(p.rating, p.location_key, p.best);
    }
    PlaceIndex loaded = loader.finish();
    // Raises and players taken away, on the loaded index and the moved one.
    for (int i = 0; i < players / 4; ++i) {
        Player &p = all[std::size_t(i * 3 % players)];
        const int raised = i % 5 == 0 ? 0 : std::max(p.best, value(random));
        for (PlaceIndex *index : {&moved, &loaded})
            index->move(p.rating, p.location_key, p.best, raised);
        p.best = raised;
    }
    all.erase(std::remove_if(all.begin(), all.end(), [](const Player &p) { return p.best == 0; }),
              all.end());

    for (const Rating rating : {Rating::men, Rating::women}) {
        qint64 counted = 0;
        for (const Player &p : all)
            counted += p.rating == rating;
        QCOMPARE(moved.players(rating), counted);
        QCOMPARE(loaded.players(rating), counted);
    }
    for (int probe = 0; probe < 60; ++probe) {
        const Player &p = all[std::size_t(probe * 7919 % int(all.size()))];
        // At a player's best, and just off it either way.
        for (const int best : {p.best, p.best - 1, p.best + 1}) {
            const int world = counted_place(all, p.rating, p.location_key, best, false);
            const int local = counted_place(all, p.rating, p.location_key, best, true);
            for (const PlaceIndex *index : {&moved, &loaded}) {
                QCOMPARE(index->world_place(p.rating, best), world);
                QCOMPARE(index->local_place(p.rating, p.location_key, best), local);
            }
        }
    }
    QCOMPARE(loaded.local_place(Rating::men, QStringLiteral("nowhere known"), 1), 1);
}

QTEST_GUILESS_MAIN(TestPlaceIndex)
#include "tst_place_index.moc"
