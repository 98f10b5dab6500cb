// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "store/store.h"

#include "store/postgresql/postgresqlconnection.h"
#include "store/rows.h"
#include "store/sharedorder.h"
#include "store/sqlite/sqliteconnection.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <malloc.h>
#include <unordered_map>

// Runs the rating's reads and writes over a Connection of either dialect, chosen by URL in
// open_store. Every write goes through begin_writing, which opens the connection's write
// transaction, brings the in-memory place index (place_log) up to the place_changes table and
// prunes that table; commit or roll_back then tells place_log whether its pending moves stand.
// Place lookups read place_log, while listings and counts read a SharedOrder, which several stores
// may share, caught up under its mutex from the same change table before player rows are fetched
// by id. The writing flag marks an open write transaction, so that reads made inside it reuse it.
Q_LOGGING_CATEGORY(store_log, "quiverbolt.rating.store")

namespace {

// The statements the store prepares on every connection, by their place in
// the list that prepared_statements() makes.
namespace prepared {
// Each value is the index of its SQL in the vector prepared_statements() returns, and
// connection->run looks statements up by it, so the two lists must keep the same order or a call
// runs another statement.
enum Statement : std::size_t {
    find_player,
    changes_since,
    delete_player,
    find_players,
    insert_ban,
    delete_ban,
    find_bans,
    players_by_ids,
    insert_change,
    ping,
};
} // namespace prepared
using prepared::Statement;

// Builds the statements in the enum's order; the dialect picks the SQL text of each.
std::vector<QString> prepared_statements(const schema::Dialect &dialect)
{
    const schema::Statements shared = schema::statements(dialect);
    return {
        shared.find_player,
        shared.changes_since,
        shared.delete_player,
        shared.find_players,
        shared.insert_ban,
        shared.delete_ban,
        shared.find_bans,
        schema::players_by_ids(dialect),
        shared.insert_change,
        // A table of ours, so that the answer comes from the database itself.
        QStringLiteral("SELECT count(*) FROM place_log"),
    };
}

} // namespace

// The store owns the connection from here on.
Store::Store(std::unique_ptr<Connection> connection) : connection(std::move(connection))
{}

Store::~Store() = default;

// Migrates the schema, then prepares the statements; on either failure the connection's error goes
// to *error and the store, with its connection, is destroyed.
std::unique_ptr<Store> Store::over(std::unique_ptr<Connection> connection, QString *error)
{
    std::unique_ptr<Store> store(new Store(std::move(connection)));
    if (!store->migrate() ||
        !store->connection->prepare(prepared_statements(store->connection->dialect()))) {
        *error = store->connection->error;
        return nullptr;
    }
    return store;
}

// Copies the connection's error into the store's and returns false, so callers can write return
// failed().
bool Store::failed()
{
    error = connection->error;
    return false;
}

// Runs under a write transaction, so the version check and the steps happen as one unit; any
// failure rolls back and leaves the file at its older version.
bool Store::migrate()
{
    // One server migrates while any other starting at the same time waits,
    // then finds the schema current.
    int current = 0;
    if (!connection->begin_writing())
        return false;
    if (!connection->schema_version(current)) {
        connection->roll_back();
        return false;
    }
    if (current > schema::version) {
        connection->error = schema::newer_schema_error(current);
        connection->roll_back();
        return false;
    }
    // An up-to-date schema still ends its transaction, by committing it empty.
    if (current == schema::version)
        return connection->commit();
    const std::vector<QStringList> steps = schema::migrations(connection->dialect());
    // steps[k] takes the schema from version k to k+1: with current 2 and version 4 this runs
    // steps[2], then steps[3], statement by statement.
    for (int step = current + 1; step <= schema::version; ++step) {
        for (const QString &statement : steps[std::size_t(step - 1)]) {
            if (!connection->run_sql(statement)) {
                connection->roll_back();
                return false;
            }
        }
    }
    if (!connection->set_schema_version(schema::version) || !connection->commit()) {
        connection->roll_back();
        return false;
    }
    return true;
}

// writing is set before catch_up because load_index reads through read_players, which then joins
// this transaction instead of opening one of its own. A failed catch_up or prune rolls back, which
// also clears writing.
bool Store::begin_writing(bool need_index)
{
    if (!connection->usable() || !connection->begin_writing())
        return failed();
    writing = true;
    if (catch_up(need_index) && prune_log())
        return true;
    roll_back();
    return false;
}

// A failed commit is rolled back too, so place_log drops the moves made in the transaction; only a
// successful one makes them stand.
bool Store::commit()
{
    if (!connection->commit()) {
        error = connection->error;
        roll_back();
        return false;
    }
    writing = false;
    place_log.committed();
    return true;
}

void Store::roll_back()
{
    connection->roll_back();
    writing = false;
    place_log.rolled_back();
}

// Streams the chosen columns of every player to each and reports in last_change the change number
// the rows include. Outside a write transaction it opens a read transaction of its own and ends it
// through done.
bool Store::read_players(const QString &columns, const std::function<void(const Row &)> &each,
                         qint64 &last_change)
{
    // The players and the last change they include, from one snapshot; a
    // writer holds the writers' turn, which keeps them still anyway.
    const bool own_transaction = !writing;
    if (own_transaction && !connection->begin_reading())
        return failed();
    // done commits the read transaction on success and rolls it back on failure; a failed commit
    // turns the result into false.
    const auto done = [this, own_transaction](bool ok) {
        if (!ok)
            error = connection->error;
        if (own_transaction) {
            if (ok && !connection->commit())
                return failed();
            if (!ok)
                connection->roll_back();
        }
        return ok;
    };
    last_change = 0;
    // Takes the larger of pruned_through and the highest logged seq: with pruned_through 50 and no
    // rows left the answer is 50, with rows up to 57 it is 57. A fresh index thus counts as caught
    // up through the log even after pruning has emptied it.
    if (!connection->run_sql(QStringLiteral("SELECT CASE WHEN pruned_through >"
                                            " (SELECT coalesce(max(seq), 0) FROM place_changes)"
                                            " THEN pruned_through ELSE"
                                            " (SELECT coalesce(max(seq), 0) FROM place_changes)"
                                            " END FROM place_log"),
                             [&last_change](const Row &row) { last_change = row.number(0); }))
        return done(false);
    // Memory is released after the large read whether it succeeded or not.
    const bool read = connection->run_large(QStringLiteral("SELECT %1 FROM players").arg(columns), each);
    connection->release_memory();
    return done(read);
}

bool Store::load_index()
{
    // The column indexes in the callback follow the order of the column list passed with it.
    PlaceIndex::Loader loader;
    qint64 last_change = 0;
    if (!read_players(QStringLiteral("rating, location_key, best"),
                      [&loader](const Row &row) {
                          loader.add(rows::rating(row, 0), row.text(1), int(row.number(2)));
                      },
                      last_change))
        return false;
    place_log.load(loader.finish(), last_change);
    return true;
}

bool Store::load_order(SharedOrder &shared)
{
    RatingOrder::Loader loader;
    // Like load_index, but over the columns the listing order needs: id, rating, location_key,
    // best and best_at.
    qint64 last_change = 0;
    if (!read_players(QStringLiteral("id, rating, location_key, best, best_at"),
                      [&loader](const Row &row) {
                          loader.add(row.number(0), rows::rating(row, 1), row.text(2),
                                     int(row.number(3)), row.number(4));
                      },
                      last_change))
        return false;
    shared.load(loader.finish(), last_change);
    // What the load held in passing goes back to the system.
    malloc_trim(0);
    return true;
}

// An order never loaded is loaded whole. Otherwise each changes_since row after shared.applied()
// is applied; a row whose first column is 0 carries in its second a number that holds_from checks,
// and when it fails the remaining rows are skipped and the whole order reloads.
bool Store::catch_up_order(SharedOrder &shared)
{
    if (!shared.loaded())
        return load_order(shared);
    bool current = true;
    if (!connection->run(prepared::changes_since, {shared.applied()},
                         [&shared, &current](const Row &row) {
                             if (!current)
                                 return;
                             if (row.number(0) == 0) {
                                 current = shared.holds_from(row.number(1));
                                 return;
                             }
                             // The column indexes here differ from catch_up's because the order
                             // also takes the player id and best_at.
                             shared.apply(row.number(1), row.number(6), rows::rating(row, 2),
                                          row.text(3), int(row.number(5)), row.number(7));
                         }))
        return failed();
    return current || load_order(shared);
}

void Store::share_order(std::shared_ptr<SharedOrder> shared)
{
    order = std::move(shared);
}

// Creates a private SharedOrder on first use when share_order gave none.
SharedOrder &Store::listing_order()
{
    if (!order)
        order = std::make_shared<SharedOrder>();
    return *order;
}

// Brings the order up to date ahead of use, under the same mutex as the listing reads.
bool Store::prepare_order()
{
    if (!connection->usable())
        return failed();
    SharedOrder &shared = listing_order();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    return catch_up_order(shared);
}

// With need_index false and no index loaded yet, nothing is read: the operator's writes need no
// index and skip the full load. Otherwise the log is applied as in catch_up_order, with a full
// reload when the log no longer reaches back to place_log.applied().
bool Store::catch_up(bool need_index)
{
    if (!place_log.loaded())
        return !need_index || load_index();
    bool current = true;
    if (!connection->run(prepared::changes_since, {place_log.applied()},
                         [this, &current](const Row &row) {
                             if (!current)
                                 return;
                             if (row.number(0) == 0) {
                                 current = place_log.pruned_through(row.number(1));
                                 return;
                             }
                             place_log.apply(row.number(1), rows::rating(row, 2), row.text(3),
                                             int(row.number(4)), int(row.number(5)));
                         }))
        return failed();
    return current || load_index();
}

// Deletes the change rows at or below place_log's prune point and records that point in place_log,
// inside the caller's write transaction; place_log hears of the prune only after both statements
// succeed.
bool Store::prune_log()
{
    const std::optional<qint64> point = place_log.prune_point();
    if (!point)
        return true;
    // Our own number, not input.
    if (!connection->run_sql(
            QStringLiteral("DELETE FROM place_changes WHERE seq <= %1").arg(*point)) ||
        !connection->run_sql(
            QStringLiteral("UPDATE place_log SET pruned_through = %1").arg(*point)))
        return failed();
    place_log.pruned(*point);
    return true;
}

// standings gets one default entry per submission first, so index i matches submission i even when
// the batch fails.
bool Store::write_together(const std::vector<Submission> &submissions, qint64 now_ms,
                           std::vector<Standing> &standings)
{
    standings.assign(submissions.size(), Standing());
    // One transaction, one sync to disk, for every submission that queued.
    if (!begin_writing(true))
        return false;
    if (!connection->write_batch(submissions, now_ms, place_log, standings)) {
        error = connection->error;
        roll_back();
        return false;
    }
    return commit();
}

// Returns false when the whole batch fails and a lone retry isn't possible. Otherwise, with three
// submissions where only the second fails alone, standings[0] and standings[2] come from their own
// transactions, standings[1] stays default, and the call returns true.
bool Store::submit(const std::vector<Submission> &submissions, qint64 now_ms,
                   std::vector<Standing> &standings)
{
    if (write_together(submissions, now_ms, standings))
        return true;
    if (submissions.size() < 2 || !connection->retries_alone())
        return false;
    // A submission that fails on its own takes only itself back: the batch
    // again, each in a transaction of its own.
    qCWarning(store_log).noquote() << "database error:" << error;
    std::vector<Standing> alone;
    for (std::size_t i = 0; i < submissions.size(); ++i) {
        // write_together reassigns alone on every call, so front() is this submission's standing.
        if (write_together({submissions[i]}, now_ms, alone)) {
            standings[i] = alone.front();
            continue;
        }
        if (!connection->retries_alone())
            return false;
        qCWarning(store_log).noquote() << "database error:" << error;
        standings[i] = Standing();
    }
    return true;
}

// catch_up(true) builds the index on first use, so the places returned reflect every change
// committed before the call.
bool Store::places(Rating rating, int best, const QString &location_key, int &world_place,
                   int &local_place)
{
    if (!connection->usable())
        return failed();
    if (!catch_up(true))
        return false;
    world_place = place_log.world_place(rating, best);
    local_place = place_log.local_place(rating, location_key, best);
    return true;
}

bool Store::prepare_places()
{
    if (!connection->usable())
        return failed();
    return catch_up(true);
}

// ON CONFLICT DO NOTHING leaves a player already in the table as it was; a new one starts with
// best_at now_ms and one submission. After the marker change, pruned_through is moved up to it and
// the log is emptied through it, all in one transaction.
bool Store::add_players(const std::vector<Submission> &players, qint64 now_ms)
{
    // Staged first, so that the players that are really new join the table
    // in one statement over all of them. Every index then builds anew (one
    // mark in the log) rather than replaying a change per player.
    if (!begin_writing(false))
        return false;
    if (!connection->stage_players(players) ||
        !connection->run_sql(
            QStringLiteral("INSERT INTO players (rating, name_key, location_key, name, location,"
                           " best, best_at, submissions) SELECT rating, name_key, location_key,"
                           " name, location, best, %1, 1 FROM staged_players WHERE true"
                           " ON CONFLICT (rating, name_key, location_key) DO NOTHING")
                .arg(now_ms)) ||
        !connection->run_sql(QStringLiteral("DELETE FROM staged_players")) ||
        !connection->run_sql(QStringLiteral("INSERT INTO place_changes (rating, location_key,"
                                            " old_best, new_best) VALUES ('m', '', 0, 0)")) ||
        !connection->run_sql(QStringLiteral("UPDATE place_log SET pruned_through ="
                                            " (SELECT max(seq) FROM place_changes)")) ||
        !connection->run_sql(
            QStringLiteral("DELETE FROM place_changes"
                           " WHERE seq <= (SELECT pruned_through FROM place_log)"))) {
        error = connection->error;
        roll_back();
        return false;
    }
    if (!commit())
        return false;
    // This store's own index is dropped only after the commit, so its next catch_up with
    // need_index reads the table anew.
    place_log.forget();
    return true;
}

// The keys and the counts ahead of the first key are taken under the order's mutex; the database
// read that fills the rows runs after the lock is released.
bool Store::list_players(Rating rating, const QString &location_key,
                         const std::optional<ListingKey> &key, ListingDirection direction,
                         int limit, Listing &listing)
{
    listing = Listing();
    if (!connection->usable())
        return failed();
    std::vector<ListingKey> keys;
    {
        SharedOrder &shared = listing_order();
        const std::lock_guard<std::mutex> lock(shared.mutex);
        if (!catch_up_order(shared))
            return false;
        keys = shared.order().list(rating, location_key, key, direction, limit);
        if (!keys.empty()) {
            listing.ahead_of_first = shared.order().ahead_of(rating, location_key, keys.front());
            listing.above_first = shared.order().above(rating, location_key, keys.front().best);
        }
    }
    return fill_rows(keys, listing.rows);
}

// The ids go to the statement as one comma-joined bound value. Rows come back in keys' order, not
// the query's, and a player deleted since the order was caught up is skipped, so rows may be
// shorter than keys.
bool Store::fill_rows(const std::vector<ListingKey> &keys, std::vector<PlayerRecord> &rows)
{
    rows.clear();
    if (keys.empty())
        return true;
    QStringList ids;
    for (const ListingKey &key : keys)
        ids.append(QString::number(key.player_id));
    std::unordered_map<qint64, PlayerRecord> found;
    if (!connection->run(prepared::players_by_ids, {ids.join(QLatin1Char(','))},
                         [&found](const Row &row) {
                             PlayerRecord record = rows::player_record(row);
                             found.emplace(record.player_id, std::move(record));
                         }))
        return failed();
    // A row shows the best the order places it by, even when a later one is
    // already in the table.
    for (const ListingKey &key : keys) {
        const auto record = found.find(key.player_id);
        if (record == found.end())
            continue;
        record->second.best = key.best;
        record->second.best_at = key.best_at;
        rows.push_back(std::move(record->second));
    }
    return true;
}

// Only a player the caught-up order holds is looked up, and found stays empty when the row has
// gone in the meantime.
bool Store::find_player_by_id(qint64 player_id, std::optional<PlayerRecord> &found)
{
    found.reset();
    if (!connection->usable())
        return failed();
    std::optional<RatingOrder::Standing> standing;
    {
        SharedOrder &shared = listing_order();
        const std::lock_guard<std::mutex> lock(shared.mutex);
        if (!catch_up_order(shared))
            return false;
        standing = shared.order().find(player_id);
    }
    if (!standing)
        return true;
    std::vector<PlayerRecord> rows;
    if (!fill_rows({standing->key}, rows))
        return false;
    if (!rows.empty())
        found = std::move(rows.front());
    return true;
}

// Both counts come from the listing order under its mutex, not from the table.
bool Store::count_players(PlayerCounts &counts)
{
    counts = PlayerCounts();
    if (!connection->usable())
        return failed();
    SharedOrder &shared = listing_order();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    if (!catch_up_order(shared))
        return false;
    counts.men = shared.order().players(Rating::men);
    counts.women = shared.order().players(Rating::women);
    return true;
}

bool Store::needs_checkpoints() const
{
    return connection->needs_checkpoints();
}

bool Store::checkpoint()
{
    // True on success; otherwise the connection's error is copied and false returned.
    return connection->checkpoint() || failed();
}

// Succeeds only when the ping statement runs; its row is discarded.
bool Store::answers()
{
    return connection->usable() && connection->run(prepared::ping, {}, [](const Row &) {});
}

bool Store::find_players(const PlayerFilter &filter, int limit, std::vector<PlayerEntry> &players)
{
    players.clear();
    // An empty rating letter stands for no rating filter, and the "1"/"0" value tells the
    // statement whether location_key is to be matched at all.
    const QString rating = filter.rating ? rating_letter(*filter.rating) : QString();
    if (!connection->usable() ||
        !connection->run(
            prepared::find_players,
            {rating, filter.name_key,
             filter.location_key ? QStringLiteral("1") : QStringLiteral("0"),
             filter.location_key.value_or(QString()), limit},
            [&players](const Row &row) { players.push_back(rows::player_entry(row)); }))
        return failed();
    return true;
}

// Needs an open write transaction. find_player yields the player's id and best; the delete is
// logged as a move from that best to 0 and the new seq goes to place_log before the move. A player
// not found leaves removed false and still succeeds.
bool Store::take_away(Rating rating, const QString &name_key, const QString &location_key,
                      bool &removed)
{
    removed = false;
    std::optional<std::pair<qint64, int>> found;
    if (!connection->run(prepared::find_player, {rating_letter(rating), name_key, location_key},
                         [&found](const Row &row) {
                             found = std::make_pair(row.number(0), int(row.number(1)));
                         }))
        return failed();
    if (!found)
        return true;
    qint64 seq = 0;
    if (!connection->run(prepared::delete_player, {found->first}) ||
        !connection->run(prepared::insert_change,
                         {rating_letter(rating), location_key, found->second, 0, found->first, 0},
                         [&seq](const Row &row) { seq = row.number(0); }))
        return failed();
    place_log.logged(seq);
    place_log.move(rating, location_key, found->second, 0);
    removed = true;
    return true;
}

bool Store::remove_player(Rating rating, const QString &name_key, const QString &location_key,
                          bool &removed)
{
    if (!begin_writing(false))
        return false;
    if (!take_away(rating, name_key, location_key, removed)) {
        roll_back();
        return false;
    }
    return commit();
}

// The ban row and the player's removal commit together or not at all; removed reports whether a
// player row existed.
bool Store::ban_player(const Submission &who, qint64 now_ms, bool &removed)
{
    if (!begin_writing(false))
        return false;
    if (!connection->run(prepared::insert_ban,
                         {rating_letter(who.rating), who.name_key, who.location_key, who.name,
                          who.location, now_ms})) {
        error = connection->error;
        roll_back();
        return false;
    }
    if (!take_away(who.rating, who.name_key, who.location_key, removed)) {
        roll_back();
        return false;
    }
    return commit();
}

// was_banned is set by any row the delete returns.
bool Store::unban_player(Rating rating, const QString &name_key, const QString &location_key,
                         bool &was_banned)
{
    if (!begin_writing(false))
        return false;
    was_banned = false;
    if (!connection->run(prepared::delete_ban, {rating_letter(rating), name_key, location_key},
                         [&was_banned](const Row &) { was_banned = true; })) {
        error = connection->error;
        roll_back();
        return false;
    }
    return commit();
}

bool Store::find_bans(std::vector<PlayerEntry> &bans)
{
    bans.clear();
    if (!connection->usable() || !connection->run(prepared::find_bans, {}, [&bans](const Row &row) {
            bans.push_back(rows::ban_entry(row));
        }))
        return failed();
    return true;
}

// For SQLite the text after "sqlite:" is the file path; errors from migrating or preparing get
// that path put in front of them.
std::unique_ptr<Store> open_store(const QString &url, QString *error)
{
    static const QString sqlite_scheme = QStringLiteral("sqlite:");
    if (url.startsWith(sqlite_scheme)) {
        const QString path = url.mid(sqlite_scheme.size());
        if (path.isEmpty()) {
            *error = QStringLiteral("sqlite: needs a file name, as in sqlite:/var/lib/rating.db");
            return nullptr;
        }
        std::unique_ptr<SqliteConnection> connection = SqliteConnection::open(path, error);
        if (!connection)
            return nullptr;
        std::unique_ptr<Store> store = Store::over(std::move(connection), error);
        if (!store)
            *error = path + QStringLiteral(": ") + *error;
        return store;
    }
    // libpq takes its own URIs, both spellings of the scheme.
    if (url.startsWith(QLatin1String("postgresql://")) ||
        url.startsWith(QLatin1String("postgres://"))) {
        std::unique_ptr<PostgresqlConnection> connection = PostgresqlConnection::open(url, error);
        return connection ? Store::over(std::move(connection), error) : nullptr;
    }
    *error = QStringLiteral("unsupported database URL \"%1\" (use sqlite:/path/to/file.db or "
                            "postgresql://…)")
                 .arg(url);
    return nullptr;
}

// Only SQLite files are copied here; for a PostgreSQL URL the message names the dump command with
// the URL redacted, so no password lands in it.
bool back_up_database(const QString &url, const QString &file, QString *error)
{
    static const QString sqlite_scheme = QStringLiteral("sqlite:");
    if (url.startsWith(sqlite_scheme))
        return SqliteConnection::back_up(url.mid(sqlite_scheme.size()), file, error);
    if (url.startsWith(QLatin1String("postgresql://")) ||
        url.startsWith(QLatin1String("postgres://"))) {
        *error = QStringLiteral("a PostgreSQL rating is backed up with PostgreSQL's own tools: "
                                "pg_dump --format=custom --file=%1 \"%2\" (see docs/rating-server.md)")
                     .arg(file, redacted_database_url(url));
        return false;
    }
    *error = QStringLiteral("unsupported database URL \"%1\" (use sqlite:/path/to/file.db or "
                            "postgresql://…)")
                 .arg(url);
    return false;
}

// SQLite URLs carry no password and come back unchanged. In others a password in the user part or
// a password query item is replaced by ***, and a URL that doesn't parse is replaced as a whole,
// so none of it is shown.
QString redacted_database_url(const QString &url)
{
    if (url.startsWith(QLatin1String("sqlite:")))
        return url;
    QUrl parsed(url);
    if (!parsed.isValid())
        return QStringLiteral("(a database URL that does not parse)");
    if (!parsed.password().isEmpty())
        parsed.setPassword(QStringLiteral("***"));
    QUrlQuery query(parsed);
    if (query.hasQueryItem(QStringLiteral("password"))) {
        // Removing and adding again moves the password item to the end of the query.
        query.removeAllQueryItems(QStringLiteral("password"));
        query.addQueryItem(QStringLiteral("password"), QStringLiteral("***"));
        parsed.setQuery(query);
    }
    return parsed.toString();
}
