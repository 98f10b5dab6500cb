// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// The store on its own, through its interface: what one transaction of queued
// submissions stores and which places it gives, on whichever database the run
// names (SQLite, or the test PostgreSQL: see support/testdatabase.h).

#include "support/databasefile.h"
#include "support/directconnection.h"
#include "support/testdatabase.h"

#include "rating/submission.h"
#include "store/schema.h"
#include "store/store.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <random>

namespace {

// One submission of a batch and where its player must stand afterwards.
struct Queued
{
    // Raw text as a player would type it; submission_of derives both the shown name and the
    // identity key from it, so differently cased or spaced spellings test player matching.
    QString name;
    QString location;
    Rating rating;
    // The submitted value; world, local, improved and same_player_as after it are the expected
    // outcome only and are never sent to the store.
    int value;
    // Expected world place: one plus the number of same-rating players with a strictly higher best
    // at that point in the batch.
    int world;
    int local; // 0: no local place
    // Expected Standing::improved: whether this submission raised the player's best.
    bool improved;
    int same_player_as = -1; // index of an earlier submission by the same player
};

// Builds the store's Submission from a table row, passing name and location through display_text
// for the shown form and identity_key for the key players are matched on.
Submission submission_of(const Queued &queued)
{
    Submission submission;
    submission.rating = queued.rating;
    submission.name = display_text(queued.name);
    submission.location = display_text(queued.location);
    submission.name_key = identity_key(queued.name);
    submission.location_key = identity_key(queued.location);
    submission.value = queued.value;
    return submission;
}

// "m|Anna|Oulu|500": rating, name, location, value.
Submission submission_of(const QString &step)
{
    // QStringList::value gives an empty string for a missing part, so "m|Anna||500" has an empty
    // location and a missing value field parses as 0.
    const QStringList parts = step.split(QLatin1Char('|'));
    Submission submission;
    // Any letter other than "w", including a missing one, gives the men's rating.
    submission.rating = parts.value(0) == QLatin1String("w") ? Rating::women : Rating::men;
    // Unlike the Queued overload, name and location are kept as written; only the keys go through
    // identity_key.
    submission.name = parts.value(1);
    submission.location = parts.value(2);
    submission.name_key = identity_key(submission.name);
    submission.location_key = identity_key(submission.location);
    submission.value = parts.value(3).toInt();
    return submission;
}

// Who is who and their best, kept beside the store to count places plainly.
struct Model
{
    // One entry per player, keyed by rating as int, name key and location key, holding that
    // player's best so far.
    std::map<std::tuple<int, QString, QString>, int> bests;

    void submit(const Submission &s)
    {
        // operator[] inserts 0 for an unseen player, so the first value becomes the best and later
        // ones only raise it.
        int &best = bests[{int(s.rating), s.name_key, s.location_key}];
        best = std::max(best, s.value);
    }
    // Counts strictly higher bests in the same rating, so ties share a place: with bests 500, 500
    // and 400, the 400 gets 1 + 2 = 3. The player's own entry never counts, since its value is not
    // greater than itself.
    int world_place(Rating rating, int best) const
    {
        int above = 0;
        for (const auto &[who, value] : bests)
            above += std::get<0>(who) == int(rating) && value > best;
        return 1 + above;
    }
    // Same count as world_place, restricted to players with the same location key.
    int local_place(Rating rating, const QString &location_key, int best) const
    {
        // A player with no location has no local place, reported as 0.
        if (location_key.isEmpty())
            return 0;
        int above = 0;
        for (const auto &[who, value] : bests)
            above +=
                std::get<0>(who) == int(rating) && std::get<2>(who) == location_key && value > best;
        return 1 + above;
    }
};

// A random submission of one of players players, values close together so
// that many tie: "P7" of Oulu, Turku or nowhere, men or women.
Submission random_submission(std::mt19937 &random, int players)
{
    // The town is picked by player % 3 and the rating by player % 2, so one player number always
    // yields the same rating, name and location, and repeated draws of it are the same player.
    static const QStringList towns{QStringLiteral("Oulu"), QStringLiteral("Turku"), QString()};
    // Player numbers run from 0 to players - 1.
    const int player = std::uniform_int_distribution<int>(0, players - 1)(random);
    // Rounds down to a multiple of 7 and adds 7, so values run 7, 14, …, 3003 (1..6 give 7, 3000
    // gives 428 * 7 + 7 = 3003) and many players tie.
    const int value = std::uniform_int_distribution<int>(1, 3000)(random) / 7 * 7 + 7;
    // Goes through the string form, so the name is the raw "P<n>" and the keys come from
    // identity_key.
    return submission_of(QStringLiteral("%1|P%2|%3|%4")
                             .arg(player % 2 ? "w" : "m")
                             .arg(player)
                             .arg(towns[player % 3])
                             .arg(value));
}

// Every standing against the model, the submissions applied in order.
bool standings_match(Model &model, const std::vector<Submission> &submissions,
                     const std::vector<Standing> &standings)
{
    // Each submission is applied to the model before its standing is checked, so submission i is
    // measured against everything before it, earlier ones in the same batch included. The model
    // persists in the caller across batches.
    for (std::size_t i = 0; i < submissions.size(); ++i) {
        const Submission &s = submissions[i];
        model.submit(s);
        // Read after model.submit, so this is the best including this submission, or the older
        // best if this one was lower.
        const int best = model.bests[{int(s.rating), s.name_key, s.location_key}];
        // standings must hold at least as many entries as submissions; the store's submit fills
        // one per submission.
        if (standings[i].best != best ||
            standings[i].world_place != model.world_place(s.rating, best) ||
            standings[i].local_place != model.local_place(s.rating, s.location_key, best)) {
            qWarning() << "submission" << i << s.name << s.value << "stands"
                       << standings[i].world_place << standings[i].local_place << "not"
                       << model.world_place(s.rating, best)
                       << model.local_place(s.rating, s.location_key, best);
            // Stops at the first mismatch after logging the store's and the model's places.
            return false;
        }
    }
    return true;
}

// Every player's places as the store answers them, against the model.
bool places_match(Store &store, const Model &model)
{
    // Asks the store for the places of each player's current best; a correct store must reproduce
    // the model's tie-sharing count for every player.
    for (const auto &[who, best] : model.bests) {
        const Rating rating = Rating(std::get<0>(who));
        int world = 0, local = 0;
        // Store::places fills world and local for a given rating, value and location key; on
        // failure last_error explains why.
        if (!store.places(rating, best, std::get<2>(who), world, local)) {
            qWarning() << "places failed:" << store.last_error();
            return false;
        }
        if (world != model.world_place(rating, best) ||
            local != model.local_place(rating, std::get<2>(who), best)) {
            qWarning() << std::get<1>(who) << "stands" << world << local << "not"
                       << model.world_place(rating, best)
                       << model.local_place(rating, std::get<2>(who), best);
            return false;
        }
    }
    return true;
}

// A player as an earlier server wrote them, straight into its table; the
// model counts them.
bool add_old_player(DirectConnection &old, Model &model, const Submission &s, qint64 best_at,
                    int submissions)
{
    // The model takes the player before the insert runs, so the caller must fail the test when
    // this returns false or the model and table disagree.
    model.submit(s);
    // Writes through DirectConnection, bypassing Store, so the store first meets these rows when
    // it opens the database.
    return old.run(QStringLiteral("INSERT INTO players (rating, name_key, location_key,"
                                  " name, location, best, best_at, submissions)"
                                  " VALUES ('%1', '%2', '%3', '%4', '%5', %6, %7, %8)")
                       .arg(rating_letter(s.rating), s.name_key, s.location_key, s.name,
                            s.location)
                       .arg(s.value)
                       .arg(best_at)
                       .arg(submissions));
}

// Every listing the store gives, page by page from the top down and from the
// bottom up, world and local, against the rating order and the counts that
// the database itself gives for the same players.
bool listings_match_database(Store &store, const QString &path)
{
    // Seven rows per page, so a few dozen players span several pages and both paging directions
    // cross page boundaries.
    constexpr int page = 7;
    // Reads the database directly to get the expected order and counts independently of the store.
    DatabaseFile db(path);
    // Each rating is listed separately.
    for (const QString &letter : {QStringLiteral("m"), QStringLiteral("w")}) {
        // Dereferences the optional without a check; "m" and "w" are the letters this code relies
        // on.
        const Rating rating = *rating_from_letter(letter);
        // The empty key lists the whole rating; "nowhere" is a key the generated players never
        // carry, so its listings check that an empty result is handled.
        for (const QString &location : {QString(), QStringLiteral("oulu"),
                                        QStringLiteral("turku"), QStringLiteral("nowhere")}) {
            // Shared by the order query and the count query, so both see the same set of players.
            const QString where =
                QStringLiteral(" WHERE rating = '%1'").arg(letter) +
                (location.isEmpty() ? QString()
                                    : QStringLiteral(" AND location_key = '%1'").arg(location));
            // The expected rating order: higher best first, then the earlier best_at, then the
            // lower id, which makes the order total even when bests and times tie.
            const QList<QVariantList> expected = db.rows(
                QStringLiteral("SELECT id, best, best_at FROM players%1"
                               " ORDER BY best DESC, best_at, id")
                    .arg(where));
            // A row's listing key from the expected order: best, best_at and id, in the same
            // fields ListingKey carries.
            const auto key_at = [&expected](int i) {
                return ListingKey{expected[i][1].toInt(), expected[i][2].toLongLong(),
                                  expected[i][0].toLongLong()};
            };
            // A page of count players from the first'th on.
            const auto page_matches = [&](const Listing &listing, int first, int count) {
                const QString what = QStringLiteral("%1 %2 from %3").arg(letter, location).arg(first);
                // A short or long page fails before rows are compared, so the loop below cannot
                // read past expected.
                if (int(listing.rows.size()) != count) {
                    qWarning() << what << "lists" << listing.rows.size() << "players";
                    return false;
                }
                for (int i = 0; i < int(listing.rows.size()); ++i) {
                    // Written as !(a == b) so only operator== on ListingKey is needed.
                    if (!(listing.rows[i].key() == key_at(first + i))) {
                        qWarning() << what << "row" << i << "is" << listing.rows[i].player_id
                                   << "not" << key_at(first + i).player_id;
                        return false;
                    }
                }
                // An empty page has no first row to count above, so the count checks are skipped.
                if (listing.rows.empty())
                    return true;
                // Players with a strictly higher best than the first row; together with
                // ahead_of_first this tells ties from order. With bests 900, 700, 700, 700 and a
                // page starting at index 2, ahead is 2 and above is 1, so the first row's place is
                // 2.
                const qint64 above =
                    db.row(QStringLiteral("SELECT count(*) FROM players%1 AND best > %2")
                               .arg(where)
                               .arg(listing.rows.front().best))
                        .value(0)
                        .toLongLong();
                if (listing.ahead_of_first != first || listing.above_first != above) {
                    qWarning() << what << "has" << listing.ahead_of_first << "ahead,"
                               << listing.above_first << "above; the database" << first
                               << above;
                    return false;
                }
                return true;
            };
            Listing listing;
            std::optional<ListingKey> key;
            // Pages from the top. The first == 0 case runs once even with no players, checking
            // that an empty listing comes back with zero rows. With 16 players the pages start at
            // 0, 7 and 14 and hold 7, 7 and 2 rows.
            for (int first = 0; first == 0 || first < expected.size(); first += page) {
                if (!store.list_players(rating, location, key, ListingDirection::after, page,
                                        listing) ||
                    !page_matches(listing, first, std::min(page, int(expected.size()) - first)))
                    return false;
                // Each next page continues after the last row seen; the key starts as nullopt,
                // meaning the top.
                if (!listing.rows.empty())
                    key = listing.rows.back().key();
            }
            // Pages upward from the last row: a listing before row end should give rows max(0, end
            // - 7) to end - 1, top-down. With 16 players, end 15 gives rows 8–14, end 8 gives rows
            // 1–7 and end 1 gives row 0. The loop stops at 0 because nothing precedes the first
            // row.
            for (int end = int(expected.size()) - 1; end > 0; end -= page) {
                if (!store.list_players(rating, location, key_at(end), ListingDirection::before,
                                        page, listing) ||
                    !page_matches(listing, std::max(0, end - page), std::min(page, end)))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

// Lets QVector<Queued> be a QtTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(QVector<Queued>)

class TestRatingStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests and only reports which database the run uses.
    void initTestCase();
    // QtTest calls this before every test function and every data row, so each starts with a new
    // temporary directory and no database.
    void init();
    void batch_is_stored_in_order_with_places_data();
    void batch_is_stored_in_order_with_places();
    void reopened_store_keeps_players_and_schema_version();
    void added_players_are_added_once();
    void standings_follow_the_ranking_rules_data();
    void standings_follow_the_ranking_rules();
    void places_stay_exact_through_many_submissions();
    void a_submission_that_fails_alone_leaves_the_others_stored();
    void added_players_join_the_places_once();
    void older_schema_is_brought_up_to_date_with_its_players_placed();
    void database_newer_than_the_program_is_refused();
    void places_stay_exact_after_a_restart();
    void two_stores_interleaving_the_same_players_answer_exactly();
    void a_store_behind_the_pruned_change_log_places_exactly();
    void database_of_the_previous_schema_keeps_every_player_and_place();
    void database_whose_order_was_indexed_keeps_every_player_place_ban_and_change();

private:
    // Opens a store on the per-test path in file; calling it twice gives two stores on one
    // database.
    std::unique_ptr<Store> open_store_here();
    // A store on a fresh database; the path names it for this run.
    std::unique_ptr<Store> fresh_store(QString *path = nullptr);

    // Replaced in init; the old QTemporaryDir removes its directory when destroyed.
    std::unique_ptr<QTemporaryDir> dir;
    QString file;
    // Numbers the databases made by fresh_store so none of them shares a path.
    int stores = 0;
};

void TestRatingStore::initTestCase()
{
    // Shows the backend in the log, since testing_postgresql decides which SQL and checks several
    // tests use.
    qInfo() << (testing_postgresql() ? "on PostgreSQL" : "on SQLite");
}

void TestRatingStore::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // A path inside the directory; database_url turns it into the URL open_store takes, and for
    // PostgreSQL it stands for a database instead of a file.
    file = dir->filePath(QStringLiteral("store.db"));
}

std::unique_ptr<Store> TestRatingStore::open_store_here()
{
    QString error;
    // open_store returns null on failure and writes the reason into error.
    std::unique_ptr<Store> store = open_store(database_url(file), &error);
    if (!store)
        qWarning("%s", qPrintable(error));
    return store;
}

std::unique_ptr<Store> TestRatingStore::fresh_store(QString *path)
{
    // Pre-increment gives store1.db, store2.db, and so on.
    const QString other = dir->filePath(QStringLiteral("store%1.db").arg(++stores));
    // The optional out parameter lets a test reach the same database directly.
    if (path)
        *path = other;
    QString error;
    std::unique_ptr<Store> store = open_store(database_url(other), &error);
    if (!store)
        qWarning() << "cannot open the store:" << error;
    return store;
}

void TestRatingStore::batch_is_stored_in_order_with_places_data()
{
    // Each row is one batch submitted in a single call.
    QTest::addColumn<QVector<Queued>>("batch");
    const Rating m = Rating::men;
    const Rating w = Rating::women;
    // Fields in order: name, location, rating, value, expected world place, expected local place,
    // improved.
    QTest::newRow("one player") << QVector<Queued>{{"Anna", "Oulu", m, 500, 1, 1, true}};
    // A 500, then B 500 ties at 1; C is alone in Espoo at 700 and leads; D at 100 has three men
    // above (world 4) and two in Oulu (local 3); E is the only woman and has no location, so 1 and
    // 0.
    QTest::newRow("each sees those before it")
        << QVector<Queued>{{"A", "Oulu", m, 500, 1, 1, true},
                           {"B", "Oulu", m, 500, 1, 1, true},
                           {"C", "Espoo", m, 700, 1, 1, true},
                           {"D", "Oulu", m, 100, 4, 3, true},
                           {"E", "", w, 50, 1, 0, true}};
    // "ANNA " and " anna" with other casings of Oulu must match Anna's identity. Her 700 passes
    // Bob's 600, her 300 keeps 700 and is not improved, and Bob's 650 still trails 700, so 2 and
    // 2.
    QTest::newRow("one player twice in one batch")
        << QVector<Queued>{{"Anna", "Oulu", m, 500, 1, 1, true},
                           {"Bob", "Oulu", m, 600, 1, 1, true},
                           {"ANNA ", "oulu", m, 700, 1, 1, true, 0},
                           {" anna", "OULU", m, 300, 1, 1, false, 0},
                           {"Bob", "Oulu", m, 650, 2, 2, true, 1}};
}

void TestRatingStore::batch_is_stored_in_order_with_places()
{
    QFETCH(QVector<Queued>, batch);
    // Each data row gets a new empty database because init runs before every row.
    std::unique_ptr<Store> store = open_store_here();
    QVERIFY(store);

    std::vector<Submission> submissions;
    for (const Queued &queued : batch)
        submissions.push_back(submission_of(queued));
    std::vector<Standing> standings;
    // One call stores the whole batch at time 1000 and fills one standing per submission.
    QVERIFY2(store->submit(submissions, 1000, standings), qPrintable(store->last_error()));
    QCOMPARE(standings.size(), submissions.size());

    for (int i = 0; i < batch.size(); ++i) {
        const Queued &queued = batch.at(i);
        const Standing &standing = standings.at(static_cast<std::size_t>(i));
        const QByteArray where = "submission " + QByteArray::number(i);
        // Every stored submission has a real player id; 0 is what a failed one gets.
        QVERIFY2(standing.player_id > 0, where.constData());
        QVERIFY2(standing.world_place == queued.world, where.constData());
        QVERIFY2(standing.local_place == queued.local, where.constData());
        QVERIFY2(standing.improved == queued.improved, where.constData());
        QVERIFY2(standing.rating == queued.rating, where.constData());
        // Submissions of one player share the id of its first submission.
        const auto owner = [&](int k) {
            return batch.at(k).same_player_as >= 0 ? batch.at(k).same_player_as : k;
        };
        // Ids must be equal exactly when both submissions map to the same owner, so a new spelling
        // that wrongly made a new player, or two players merged, both fail.
        for (int j = 0; j < i; ++j) {
            const bool same_id =
                standings.at(static_cast<std::size_t>(j)).player_id == standing.player_id;
            QVERIFY2(same_id == (owner(j) == owner(i)), where.constData());
        }
    }
}

void TestRatingStore::reopened_store_keeps_players_and_schema_version()
{
    {
        // The inner scope destroys the first store before the second opens, so the second reads
        // only what was stored.
        std::unique_ptr<Store> store = open_store_here();
        QVERIFY(store);
        std::vector<Standing> standings;
        QVERIFY(store->submit({submission_of({"Anna", "Oulu", Rating::men, 500, 1, 1, true})}, 1000,
                              standings));
    }
    std::unique_ptr<Store> store = open_store_here();
    QVERIFY(store);
    // The reopened store reports itself as answering before its places are asked for.
    QVERIFY(store->answers());
    int world = 0;
    int local = 0;
    // Places for a value not yet submitted: Anna's 500 is above 400 in the world and in Oulu, so
    // both are 2.
    QVERIFY(store->places(Rating::men, 400, identity_key(QStringLiteral("Oulu")), world, local));
    QCOMPARE(world, 2);
    QCOMPARE(local, 2);
    // No women exist, so 400 would be first; an empty location key gives no local place.
    QVERIFY(store->places(Rating::women, 400, QString(), world, local));
    QCOMPARE(world, 1);
    QCOMPARE(local, 0);

    DatabaseFile db(file);
    if (testing_postgresql()) {
        QCOMPARE(db.row(QStringLiteral("SELECT version FROM schema_version")).value(0).toInt(),
                 schema::version);
    } else {
        QCOMPARE(db.row(QStringLiteral("PRAGMA user_version")).value(0).toInt(), schema::version);
        // The SQLite store leaves the database in write-ahead-log journal mode.
        QCOMPARE(db.row(QStringLiteral("PRAGMA journal_mode")).value(0).toString(),
                 QStringLiteral("wal"));
    }
    const QVariantList row =
        db.row(QStringLiteral("SELECT name, best, best_at, submissions FROM players"));
    // The stored row keeps the display name, the best, the submission time as best_at and a
    // submission count of 1.
    QCOMPARE(row, QVariantList({QStringLiteral("Anna"), 500, 1000, 1}));
}

void TestRatingStore::added_players_are_added_once()
{
    std::unique_ptr<Store> store = open_store_here();
    QVERIFY(store);
    // The place and improved fields are 0 or true because add_players only reads the Submission.
    const std::vector<Submission> players = {
        submission_of({"Anna", "Oulu", Rating::men, 500, 0, 0, true}),
        submission_of({"Bob", "", Rating::women, 300, 0, 0, true})};
    QVERIFY(store->add_players(players, 1000));
    // The same players again at a later time: still 2 rows and bests 500 + 300 = 800, so a repeat
    // adds nobody and changes no best.
    QVERIFY(store->add_players(players, 2000));
    DatabaseFile db(file);
    QCOMPARE(db.row(QStringLiteral("SELECT count(*), sum(best) FROM players")),
             QVariantList({2, 800}));
}

void TestRatingStore::standings_follow_the_ranking_rules_data()
{
    // Each row is a sequence of submissions; the expected values describe the last one.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("world");
    QTest::addColumn<int>("local");
    QTest::addColumn<int>("best");
    QTest::addColumn<bool>("improved");

    QTest::newRow("first player") << QStringList{"m|Anna|Oulu|500"} << 1 << 1 << 500 << true;
    QTest::newRow("a tie shares the place")
        << QStringList{"m|Anna|Oulu|500", "m|Bert|Oulu|500"} << 1 << 1 << 500 << true;
    // Two at 500 share first, so 400 has two above and is third, not second.
    QTest::newRow("below a tie comes third")
        << QStringList{"m|Anna|Oulu|500", "m|Bert|Oulu|500", "m|Cleo|Oulu|400"} << 3 << 3 << 400
        << true;
    QTest::newRow("world against local")
        << QStringList{"m|Anna|Turku|900", "m|Bert|Oulu|500"} << 2 << 1 << 500 << true;
    QTest::newRow("the other rating does not count")
        << QStringList{"w|Anna|Oulu|900", "m|Bert|Oulu|500"} << 1 << 1 << 500 << true;
    QTest::newRow("a lower value keeps the best and its places")
        << QStringList{"m|Anna|Oulu|500", "m|Bert|Oulu|450", "m|Anna|Oulu|300"} << 1 << 1 << 500
        << false;
    // Anna's 700 passes Bert's 600, so her place is 1.
    QTest::newRow("a raise passes the others")
        << QStringList{"m|Anna|Oulu|500", "m|Bert|Oulu|600", "m|Anna|Oulu|700"} << 1 << 1 << 700
        << true;
    // Reaching Bert's 600 ties him for first.
    QTest::newRow("a raise onto a tie")
        << QStringList{"m|Anna|Oulu|500", "m|Bert|Oulu|600", "m|Anna|Oulu|600"} << 1 << 1 << 600
        << true;
    // "ANNA  berg" of "OULU" is Anna Berg again; 520 improves her 500 but Cleo's 550 stays above.
    QTest::newRow("case and white space make no new player")
        << QStringList{"m|Anna Berg|Oulu|500", "m|Cleo|Oulu|550", "m|ANNA  berg|OULU|520"} << 2 << 2
        << 520 << true;
    // Anna without a location is second in the world behind Bert and has local place 0.
    QTest::newRow("no location, no local place")
        << QStringList{"m|Bert|Oulu|900", "m|Anna||500"} << 2 << 0 << 500 << true;
    // The same name in another town is a separate player with its own place: second in the world,
    // first in Turku.
    QTest::newRow("same name elsewhere is another player")
        << QStringList{"m|Anna|Oulu|500", "m|Anna|Turku|300"} << 2 << 1 << 300 << true;
    // With 4-bit levels, as in the counts the schema-4 test builds, 15 >> 4 is 0 while 16 >> 4 is
    // 1, and 256 >> 8 is 1, so these values sit on bucket boundaries. Cleo's 15 is below both,
    // third.
    QTest::newRow("bucket edges: 15, 16 and 256")
        << QStringList{"m|Anna|Oulu|16", "m|Bert|Oulu|256", "m|Cleo|Oulu|15"} << 3 << 3 << 15
        << true;
    // Anna at value_limit must still count as above Bert's 1.
    QTest::newRow("the highest value")
        << QStringList{QStringLiteral("m|Anna|Oulu|%1").arg(value_limit), "m|Bert|Oulu|1"} << 2 << 2
        << 1 << true;
}

void TestRatingStore::standings_follow_the_ranking_rules()
{
    QFETCH(QStringList, steps);
    QFETCH(int, world);
    QFETCH(int, local);
    QFETCH(int, best);
    QFETCH(bool, improved);

    std::vector<Submission> submissions;
    for (const QString &step : steps)
        submissions.push_back(submission_of(step));

    // One transaction per submission, as when they come one by one, and all
    // in one, as group commit takes them: each stands the same either way.
    std::unique_ptr<Store> one_by_one = fresh_store();
    std::unique_ptr<Store> together = fresh_store();
    QVERIFY(one_by_one && together);
    // Reused by both stores; the size check after the second submit requires submit to replace the
    // vector's contents rather than append.
    std::vector<Standing> standings;
    for (const Submission &submission : submissions)
        QVERIFY2(one_by_one->submit({submission}, 1000, standings),
                 qPrintable(one_by_one->last_error()));
    // Copied before the same vector is refilled by the combined submit.
    const Standing alone = standings.back();
    QVERIFY2(together->submit(submissions, 1000, standings), qPrintable(together->last_error()));
    QCOMPARE(standings.size(), submissions.size());

    // Both ways of submitting must give the same final standing.
    for (const Standing &standing : {alone, standings.back()}) {
        QCOMPARE(standing.world_place, world);
        QCOMPARE(standing.local_place, local);
        QCOMPARE(standing.best, best);
        QCOMPARE(standing.improved, improved);
        QCOMPARE(standing.rating, submissions.back().rating);
        QVERIFY(standing.player_id > 0);
    }

    // Asking afterwards for the final best must give the same places as the standing did.
    int world_place = 0, local_place = 0;
    QVERIFY(together->places(submissions.back().rating, best, submissions.back().location_key,
                             world_place, local_place));
    QCOMPARE(world_place, world);
    QCOMPARE(local_place, local);
}

void TestRatingStore::places_stay_exact_through_many_submissions()
{
    QString path;
    std::unique_ptr<Store> store = fresh_store(&path);
    QVERIFY(store);
    Model model;
    // Fixed seeds make every run draw the same batches.
    std::mt19937 random(5);
    // Sixty players across two ratings and three towns.
    std::uniform_int_distribution<int> who(0, 59);
    std::uniform_int_distribution<int> value(1, 3000);
    // Batches from one to forty, so both single submissions and large groups are covered.
    std::uniform_int_distribution<int> batch_size(1, 40);
    const QStringList towns{"Oulu", "Turku", ""};

    for (int batch = 0; batch < 25; ++batch) {
        std::vector<Submission> submissions;
        for (int i = batch_size(random); i > 0; --i) {
            const int player = who(random);
            // Few distinct values near each other: many ties, many shared buckets.
            submissions.push_back(submission_of(QStringLiteral("%1|P%2|%3|%4")
                                                    .arg(player % 2 ? "w" : "m")
                                                    .arg(player)
                                                    .arg(towns[player % 3])
                                                    .arg(value(random) / 7 * 7)));
        }
        std::vector<Standing> standings;
        // Every batch uses time 1000, so bests that tie also tie on best_at and the listing order
        // falls back to id.
        QVERIFY2(store->submit(submissions, 1000, standings), qPrintable(store->last_error()));
        // Standings are checked in batch order, with the model advanced one submission at a time.
        for (std::size_t i = 0; i < submissions.size(); ++i) {
            const Submission &s = submissions[i];
            model.submit(s);
            const int best = model.bests[{int(s.rating), s.name_key, s.location_key}];
            QCOMPARE(standings[i].best, best);
            QCOMPARE(standings[i].world_place, model.world_place(s.rating, best));
            QCOMPARE(standings[i].local_place, model.local_place(s.rating, s.location_key, best));
        }
    }
    // After all batches the store must place every player, not only those just submitted.
    for (const auto &[who, best] : model.bests) {
        const Rating rating = Rating(std::get<0>(who));
        int world = 0, local = 0;
        QVERIFY(store->places(rating, best, std::get<2>(who), world, local));
        QCOMPARE(world, model.world_place(rating, best));
        QCOMPARE(local, model.local_place(rating, std::get<2>(who), best));
    }
    // The listings must also match the order and counts read from the database.
    QVERIFY(listings_match_database(*store, path));
}

void TestRatingStore::a_submission_that_fails_alone_leaves_the_others_stored()
{
    std::unique_ptr<Store> store = fresh_store();
    QVERIFY(store);
    // No rule lets a value of 0 through; the database refuses it too.
    const std::vector<Submission> batch{submission_of("m|Anna|Oulu|500"),
                                        submission_of("m|Bert|Oulu|0"),
                                        submission_of("m|Cleo|Oulu|400")};
    std::vector<Standing> standings;
    // A refused submission does not fail the call; the rest of the batch is stored.
    QVERIFY2(store->submit(batch, 1000, standings), qPrintable(store->last_error()));
    QCOMPARE(standings.size(), batch.size());
    QVERIFY(standings[0].player_id > 0);
    // The refused submission gets player id 0.
    QCOMPARE(standings[1].player_id, qint64(0));
    QVERIFY(standings[2].player_id > 0);
    // Cleo's 400 has only Anna above; Bert was not counted.
    QCOMPARE(standings[2].world_place, 2);

    // Bert never counted: the next one below Anna and Cleo is third.
    QVERIFY(store->submit({submission_of("m|Dana|Oulu|300")}, 2000, standings));
    QCOMPARE(standings[0].world_place, 3);
    QCOMPARE(standings[0].local_place, 3);
}

void TestRatingStore::added_players_join_the_places_once()
{
    std::unique_ptr<Store> store = fresh_store();
    QVERIFY(store);
    Model model;
    std::vector<Standing> standings;
    const Submission known = submission_of("m|Anna|Oulu|800");
    // Anna exists before the load, with 800.
    QVERIFY(store->submit({known}, 1000, standings));
    model.submit(known);

    // Anna is there already and keeps her best; Bert comes twice in the load.
    std::vector<Submission> load;
    for (const char *step : {"m|Anna|Oulu|100", "m|Bert|Oulu|900", "m|bert|oulu|50",
                             "m|Cleo|Turku|800", "w|Dana|Oulu|700", "m|Emil||300"})
        load.push_back(submission_of(QString::fromUtf8(step)));
    // The load is stored at time 2000 in one call.
    QVERIFY2(store->add_players(load, 2000), qPrintable(store->last_error()));
    // The model skips Anna's 100, since she keeps 800, and the second Bert, since his first entry
    // is 900.
    for (const Submission &s : load) {
        if (s.name != QLatin1String("Anna") && s.name != QLatin1String("bert"))
            model.submit(s);
    }
    // Anna, Bert, Cleo, Dana and Emil: the duplicate Bert and the existing Anna made no new
    // player.
    QCOMPARE(model.bests.size(), std::size_t(5));
    for (const auto &[who, best] : model.bests) {
        const Rating rating = Rating(std::get<0>(who));
        int world = 0, local = 0;
        QVERIFY(store->places(rating, best, std::get<2>(who), world, local));
        QCOMPARE(world, model.world_place(rating, best));
        QCOMPARE(local, model.local_place(rating, std::get<2>(who), best));
    }
    // A submission after the load counts the loaded players.
    QVERIFY(store->submit({submission_of("m|Fred|Oulu|850")}, 3000, standings));
    QCOMPARE(standings[0].world_place, 2);
    QCOMPARE(standings[0].local_place, 2);
}

void TestRatingStore::older_schema_is_brought_up_to_date_with_its_players_placed()
{
    // A database as the first version of the server left it: players alone.
    const QString path = dir->filePath(QStringLiteral("old.db"));
    if (testing_postgresql())
        database_url(path); // makes the empty database that stands for the path
    {
        DirectConnection old(path);
        // The identity column is written differently on each backend; the rest of the table is the
        // same.
        const QString id =
            testing_postgresql()
                ? QStringLiteral("id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                : QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT");
        // Neither value checks nor order indexes exist in this schema.
        QVERIFY(old.run(
            QStringLiteral(
                "CREATE TABLE players (%1, rating TEXT NOT NULL, name_key TEXT NOT NULL,"
                " location_key TEXT NOT NULL, name TEXT NOT NULL, location TEXT NOT NULL,"
                " best INTEGER NOT NULL, best_at BIGINT NOT NULL, submissions INTEGER NOT NULL,"
                " UNIQUE (rating, name_key, location_key))")
                .arg(id)));
        QVERIFY(old.run(QStringLiteral("CREATE INDEX players_by_best ON players (rating, best)")));
        QVERIFY(old.run(QStringLiteral(
            "CREATE INDEX players_by_location ON players (rating, location_key, best)")));
        // Men in Oulu at 700 and 900, a man in Turku at 800, and a woman in Oulu at 999.
        QVERIFY(old.run(QStringLiteral(
            "INSERT INTO players (rating, name_key, location_key, name, location, best, best_at,"
            " submissions) VALUES ('m', 'anna', 'oulu', 'Anna', 'Oulu', 700, 1, 1),"
            " ('m', 'bert', 'oulu', 'Bert', 'Oulu', 900, 1, 1),"
            " ('m', 'cleo', 'turku', 'Cleo', 'Turku', 800, 1, 1),"
            " ('w', 'dana', 'oulu', 'Dana', 'Oulu', 999, 1, 1)")));
        // Marks the database as schema 1 so open_store migrates it.
        if (testing_postgresql()) {
            QVERIFY(
                old.run(QStringLiteral("CREATE TABLE schema_version (version integer NOT NULL)")));
            QVERIFY(old.run(QStringLiteral("INSERT INTO schema_version VALUES (1)")));
        } else {
            QVERIFY(old.run(QStringLiteral("PRAGMA user_version = 1")));
        }
    }
    QString error;
    std::unique_ptr<Store> store = open_store(database_url(path), &error);
    QVERIFY2(store, qPrintable(error));
    std::vector<Standing> standings;
    // Emil's 750 has Bert 900 and Cleo 800 above among the men (third) but only Bert above in Oulu
    // (second); Dana is in the other rating.
    QVERIFY(store->submit({submission_of("m|Emil|Oulu|750")}, 1000, standings));
    QCOMPARE(standings[0].world_place, 3);
    QCOMPARE(standings[0].local_place, 2);
}

void TestRatingStore::database_newer_than_the_program_is_refused()
{
    QString path;
    // The store is created and dropped at once, leaving a current-schema database at path.
    QVERIFY(fresh_store(&path));
    {
        DirectConnection newer(path);
        // Raises the recorded version above the program's own.
        QVERIFY(newer.run(testing_postgresql()
                              ? QStringLiteral("UPDATE schema_version SET version = 99")
                              : QStringLiteral("PRAGMA user_version = 99")));
    }
    QString error;
    // open_store refuses and reports the reason in error.
    QVERIFY(!open_store(database_url(path), &error));
    // The message must be exactly this, with the program's own version.
    const QString sentence = QStringLiteral("the database has schema version 99, newer than this "
                                            "program's %1; run a newer quiverbolt-rating")
                                 .arg(schema::version);
    // SQLite names the file the message is about.
    QCOMPARE(error, testing_postgresql() ? sentence : path + QStringLiteral(": ") + sentence);
}

void TestRatingStore::places_stay_exact_after_a_restart()
{
    Model model;
    // 80 players, of which each batch of 30 draws repeats many.
    std::mt19937 random(11);
    {
        std::unique_ptr<Store> store = open_store_here();
        QVERIFY(store);
        // Ten batches, each at its own time 1000 + batch.
        for (int batch = 0; batch < 10; ++batch) {
            std::vector<Submission> submissions;
            for (int i = 0; i < 30; ++i)
                submissions.push_back(random_submission(random, 80));
            std::vector<Standing> standings;
            QVERIFY2(store->submit(submissions, 1000 + batch, standings),
                     qPrintable(store->last_error()));
            // One model follows all batches, so standings are checked against every earlier batch
            // as well.
            QVERIFY(standings_match(model, submissions, standings));
        }
    }
    // A new store builds its places from the players alone.
    std::unique_ptr<Store> store = open_store_here();
    QVERIFY(store);
    // Right after reopening, every player must already have its exact places.
    QVERIFY(places_match(*store, model));
    std::vector<Submission> submissions;
    for (int i = 0; i < 30; ++i)
        submissions.push_back(random_submission(random, 80));
    std::vector<Standing> standings;
    // New submissions after the restart are placed among the old players.
    QVERIFY(store->submit(submissions, 2000, standings));
    QVERIFY(standings_match(model, submissions, standings));
}

void TestRatingStore::two_stores_interleaving_the_same_players_answer_exactly()
{
    // Two stores on one database stand for two servers: each keeps its own
    // places and must count the other's submissions before every answer.
    std::unique_ptr<Store> first = open_store_here();
    std::unique_ptr<Store> second = open_store_here();
    QVERIFY(first && second);
    Model model;
    std::mt19937 random(17);
    std::uniform_int_distribution<int> batch_size(1, 6);
    for (int turn = 0; turn < 60; ++turn) {
        // Draws from the engine to pick which store takes each turn.
        Store &store = random() % 2 ? *first : *second;
        std::vector<Submission> submissions;
        // Small batches from only 25 players, so the two stores keep touching the same players.
        for (int i = batch_size(random); i > 0; --i)
            submissions.push_back(random_submission(random, 25));
        std::vector<Standing> standings;
        QVERIFY2(store.submit(submissions, 1000 + turn, standings), qPrintable(store.last_error()));
        // The turn number is the failure message.
        QVERIFY2(standings_match(model, submissions, standings), qPrintable(QString::number(turn)));
        if (turn == 30) {
            // The operator takes a player away through one of them.
            const auto taken = model.bests.begin();
            bool removed = false;
            // Removed through the first store; both must stop counting the player from here on.
            QVERIFY(first->remove_player(Rating(std::get<0>(taken->first)),
                                         std::get<1>(taken->first), std::get<2>(taken->first),
                                         removed));
            // removed reports that the player existed and was taken away.
            QVERIFY(removed);
            model.bests.erase(taken);
        }
        // Turns 10, 30 and 50 also check both stores' listings.
        if (turn % 20 == 10) {
            // Both list what the other wrote since their last listing.
            QVERIFY(listings_match_database(*first, file));
            QVERIFY(listings_match_database(*second, file));
        }
    }
    QVERIFY(places_match(*first, model));
    QVERIFY(places_match(*second, model));
    QVERIFY(listings_match_database(*first, file));
    QVERIFY(listings_match_database(*second, file));
}

void TestRatingStore::a_store_behind_the_pruned_change_log_places_exactly()
{
    // Both on one database; behind only reads until the end.
    std::unique_ptr<Store> behind = open_store_here();
    std::unique_ptr<Store> writer = open_store_here();
    QVERIFY(behind && writer);
    Model model;
    std::mt19937 random(23);
    std::vector<Standing> standings;
    std::vector<Submission> submissions{random_submission(random, 20)};
    QVERIFY(writer->submit(submissions, 1000, standings));
    QVERIFY(standings_match(model, submissions, standings));
    // Behind must place the writer's first player before the larger batch.
    QVERIFY(places_match(*behind, model));

    submissions.clear();
    for (int i = 0; i < 40; ++i)
        submissions.push_back(random_submission(random, 20));
    QVERIFY(writer->submit(submissions, 2000, standings));
    QVERIFY(standings_match(model, submissions, standings));
    {
        // Pruned past what the first store has applied: the changes it needs are gone.
        DirectConnection db(file);
        // Marks the log pruned through its highest sequence and empties it, so none of the
        // writer's batch of 40 can be read from the log.
        QVERIFY(db.run(QStringLiteral(
            "UPDATE place_log SET pruned_through = (SELECT max(seq) FROM place_changes)")));
        QVERIFY(db.run(QStringLiteral("DELETE FROM place_changes")));
    }
    QVERIFY(places_match(*behind, model));
    submissions = {random_submission(random, 20)};
    // Behind then submits and must place among all the writer's players.
    QVERIFY(behind->submit(submissions, 3000, standings));
    QVERIFY(standings_match(model, submissions, standings));
}

void TestRatingStore::database_of_the_previous_schema_keeps_every_player_and_place()
{
    // A database as the previous version of the server left it (schema 4:
    // counts of players by value kept in tables), with players and a ban.
    const QString path = dir->filePath(QStringLiteral("four.db"));
    // On PostgreSQL this creates the database the path stands for.
    if (testing_postgresql())
        database_url(path);
    Model model;
    std::mt19937 random(29);
    {
        DirectConnection old(path);
        const QString id =
            testing_postgresql()
                ? QStringLiteral("id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                : QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT");
        // The schema-4 layout: checked players table, order indexes, per-bucket count tables and
        // bans, with one ban on Zed of Oulu.
        for (const QString &statement : {
                 QStringLiteral("CREATE TABLE players (%1, rating text NOT NULL CHECK (rating IN"
                                " ('m', 'w')), name_key text NOT NULL, location_key text NOT NULL,"
                                " name text NOT NULL, location text NOT NULL,"
                                " best integer NOT NULL CHECK (best > 0), best_at bigint NOT NULL,"
                                " submissions integer NOT NULL,"
                                " UNIQUE (rating, name_key, location_key))")
                     .arg(id),
                 QStringLiteral("CREATE INDEX players_by_best ON players (rating, best)"),
                 QStringLiteral(
                     "CREATE INDEX players_by_location ON players (rating, location_key, best)"),
                 QStringLiteral(
                     "CREATE INDEX players_in_order ON players (rating, best DESC, best_at, id)"),
                 QStringLiteral("CREATE INDEX players_in_local_order"
                                " ON players (rating, location_key, best DESC, best_at, id)"),
                 QStringLiteral("CREATE TABLE world_counts (rating text NOT NULL,"
                                " level integer NOT NULL, bucket integer NOT NULL,"
                                " players integer NOT NULL, PRIMARY KEY (rating, level, bucket))"),
                 QStringLiteral("CREATE TABLE local_counts (rating text NOT NULL,"
                                " location_key text NOT NULL, level integer NOT NULL,"
                                " bucket integer NOT NULL, players integer NOT NULL,"
                                " PRIMARY KEY (rating, location_key, level, bucket))"),
                 QStringLiteral("CREATE TABLE bans (rating text NOT NULL, name_key text NOT NULL,"
                                " location_key text NOT NULL, name text NOT NULL,"
                                " location text NOT NULL, banned_at bigint NOT NULL,"
                                " PRIMARY KEY (rating, name_key, location_key))"),
                 QStringLiteral("INSERT INTO bans VALUES ('m', 'zed', 'oulu', 'Zed', 'Oulu', 5)"),
             })
            QVERIFY(old.run(statement));
        // 120 draws among a million player numbers; a repeated identity is skipped, so at most 120
        // rows. best_at is the draw index and each has 3 submissions.
        for (int player = 0; player < 120; ++player) {
            const Submission s = random_submission(random, 1000000);
            if (model.bests.count({int(s.rating), s.name_key, s.location_key}))
                continue;
            QVERIFY(add_old_player(old, model, s, player, 3));
        }
        // The counts as that version kept them.
        const QString levels = QStringLiteral(
            "(SELECT 0 AS level UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3"
            " UNION ALL SELECT 4 UNION ALL SELECT 5) AS levels");
        // Each player is counted at every level in bucket best >> (4 * level): a best of 1001
        // falls in bucket 1001 at level 0, 62 at level 1, 3 at level 2 and 0 from level 3 up.
        QVERIFY(old.run(QStringLiteral("INSERT INTO world_counts SELECT rating, level,"
                                       " best >> (4 * level), count(*) FROM players CROSS JOIN %1"
                                       " GROUP BY rating, level, best >> (4 * level)")
                            .arg(levels)));
        // Local counts leave out players with no location.
        QVERIFY(
            old.run(QStringLiteral("INSERT INTO local_counts SELECT rating, location_key, level,"
                                   " best >> (4 * level), count(*) FROM players CROSS JOIN %1"
                                   " WHERE location_key <> '' GROUP BY rating, location_key,"
                                   " level, best >> (4 * level)")
                        .arg(levels)));
        if (testing_postgresql()) {
            QVERIFY(
                old.run(QStringLiteral("CREATE TABLE schema_version (version integer NOT NULL)")));
            QVERIFY(old.run(QStringLiteral("INSERT INTO schema_version VALUES (4)")));
        } else {
            QVERIFY(old.run(QStringLiteral("PRAGMA user_version = 4")));
        }
    }
    QString error;
    std::unique_ptr<Store> store = open_store(database_url(path), &error);
    QVERIFY2(store, qPrintable(error));

    // Every player is there with their best, and placed as before.
    std::vector<PlayerEntry> players;
    // A default filter; the store must find every player written by the old schema.
    QVERIFY(store->find_players(PlayerFilter(), 1000, players));
    QCOMPARE(players.size(), model.bests.size());
    for (const PlayerEntry &player : players) {
        // Each entry is matched to its model key through identity_key of the shown name and
        // location.
        QCOMPARE(player.best, (model.bests[{int(player.rating), identity_key(player.name),
                                            identity_key(player.location)}]));
        // The submission counts written into the old table are kept.
        QCOMPARE(player.submissions, 3);
    }
    QVERIFY(places_match(*store, model));
    Listing top;
    // The top five men, starting from the top since no key is given.
    QVERIFY(
        store->list_players(Rating::men, QString(), std::nullopt, ListingDirection::after, 5, top));
    QVERIFY(!top.rows.empty());
    // max_element with every entry whose rating is not 0 counted as 0 yields the highest best
    // among rating 0, compared with the first row of the men's listing.
    QCOMPARE(
        top.rows.front().best,
        (std::max_element(model.bests.begin(), model.bests.end(), [](const auto &a, const auto &b) {
             return (std::get<0>(a.first) == 0 ? a.second : 0) <
                    (std::get<0>(b.first) == 0 ? b.second : 0);
         })->second));

    // The ban holds; new submissions are placed among the old players.
    std::vector<Standing> standings;
    // Zed of Oulu matches the old ban, so the standing is marked banned; the model never takes
    // Zed.
    QVERIFY(store->submit({submission_of("m|Zed|Oulu|999")}, 1000, standings));
    QVERIFY(standings[0].banned);
    std::vector<Submission> submissions;
    for (int i = 0; i < 20; ++i)
        submissions.push_back(random_submission(random, 1000000));
    // Twenty more players, drawn from the same million, placed among the migrated ones.
    QVERIFY(store->submit(submissions, 2000, standings));
    QVERIFY(standings_match(model, submissions, standings));

    // After opening, the database records the program's own schema version.
    DatabaseFile db(path);
    QCOMPARE(db.row(testing_postgresql() ? QStringLiteral("SELECT version FROM schema_version")
                                         : QStringLiteral("PRAGMA user_version"))
                 .value(0)
                 .toInt(),
             schema::version);
}

void TestRatingStore::database_whose_order_was_indexed_keeps_every_player_place_ban_and_change()
{
    // A database as the server of schema 5 left it: the rating order in two
    // indexes, every change of a best in the log without whose it was, a ban,
    // a player taken away, and a log pruned part of the way.
    const QString path = dir->filePath(QStringLiteral("five.db"));
    // Made before the direct connection so that on PostgreSQL the database exists.
    const QString url = database_url(path);
    Model model;
    std::mt19937 random(31);
    {
        DirectConnection old(path);
        // The program's own migration steps for this backend; running the first five gives the
        // schema-5 layout.
        const std::vector<QStringList> steps =
            schema::migrations(testing_postgresql() ? schema::postgresql : schema::sqlite);
        for (std::size_t step = 0; step < 5; ++step) {
            for (const QString &statement : steps[step])
                QVERIFY(old.run(statement));
        }
        if (testing_postgresql()) {
            QVERIFY(
                old.run(QStringLiteral("CREATE TABLE schema_version (version integer NOT NULL)")));
            QVERIFY(old.run(QStringLiteral("INSERT INTO schema_version VALUES (5)")));
        } else {
            QVERIFY(old.run(QStringLiteral("PRAGMA user_version = 5")));
        }
        // One ban, on Zed of Oulu.
        QVERIFY(old.run(QStringLiteral("INSERT INTO bans VALUES ('m', 'zed', 'oulu', 'Zed', 'Oulu', 5)")));
        // 150 draws among 1000 player numbers, with repeats skipped.
        for (int player = 0; player < 150; ++player) {
            const Submission s = random_submission(random, 1000);
            if (model.bests.count({int(s.rating), s.name_key, s.location_key}))
                continue;
            // Several players share a best and the time it was set.
            QVERIFY(add_old_player(old, model, s, 1000 + player / 4, 2));
            // One change per player, from 0 to the new best; no player is named in the row.
            QVERIFY(old.run(QStringLiteral("INSERT INTO place_changes (rating, location_key,"
                                           " old_best, new_best) VALUES ('%1', '%2', 0, %3)")
                                .arg(rating_letter(s.rating), s.location_key)
                                .arg(s.value)));
        }
        // Marks the log pruned through sequence 40 and deletes those rows, so part of the log is
        // gone and part remains.
        QVERIFY(old.run(QStringLiteral("UPDATE place_log SET pruned_through = 40")));
        QVERIFY(old.run(QStringLiteral("DELETE FROM place_changes WHERE seq <= 40")));
    }
    QString error;
    std::unique_ptr<Store> store = open_store(url, &error);
    QVERIFY2(store, qPrintable(error));

    // Every player, place and ban is kept, and the order the indexes gave is
    // the order the pages list.
    std::vector<PlayerEntry> players;
    QVERIFY(store->find_players(PlayerFilter(), 1000, players));
    QCOMPARE(players.size(), model.bests.size());
    QVERIFY(places_match(*store, model));
    // Pages from the migrated store must follow the order the database gives.
    QVERIFY(listings_match_database(*store, path));
    std::vector<PlayerEntry> bans;
    // The one ban must survive the migration.
    QVERIFY(store->find_bans(bans));
    QCOMPARE(bans.size(), std::size_t(1));
    std::vector<Standing> standings;
    // The ban also takes effect on a new submission.
    QVERIFY(store->submit({submission_of("m|Zed|Oulu|999")}, 2000, standings));
    QVERIFY(standings[0].banned);

    // The old lines of the log are behind its pruned mark; a second server
    // that applies the new ones places and lists exactly.
    DatabaseFile db(path);
    // After migration no change row is left with player id 0.
    QCOMPARE(db.row(QStringLiteral("SELECT count(*) FROM place_changes WHERE player_id = 0"))
                 .value(0)
                 .toInt(),
             0);
    // A second store on the same database must list exactly what the first sees.
    std::unique_ptr<Store> second = open_store(url, &error);
    QVERIFY2(second, qPrintable(error));
    QVERIFY(listings_match_database(*second, path));
    std::vector<Submission> submissions;
    for (int i = 0; i < 30; ++i)
        submissions.push_back(random_submission(random, 1000));
    // The first store writes; the second must take these changes before it answers.
    QVERIFY(store->submit(submissions, 3000, standings));
    QVERIFY(standings_match(model, submissions, standings));
    bool removed = false;
    // Removes the first submission's player through the first store, and the model follows.
    QVERIFY(store->remove_player(submissions[0].rating, submissions[0].name_key,
                                 submissions[0].location_key, removed));
    QVERIFY(removed);
    model.bests.erase({int(submissions[0].rating), submissions[0].name_key,
                       submissions[0].location_key});
    // The second store must see the removal in both places and listings.
    QVERIFY(places_match(*second, model));
    QVERIFY(listings_match_database(*second, path));
    // The migrated database records the program's own schema version.
    QCOMPARE(db.row(testing_postgresql() ? QStringLiteral("SELECT version FROM schema_version")
                                         : QStringLiteral("PRAGMA user_version"))
                 .value(0)
                 .toInt(),
             schema::version);
}

// Generates main with a non-GUI application object, enough for the SQL drivers and QtTest.
QTEST_GUILESS_MAIN(TestRatingStore)
#include "tst_rating_store.moc"
