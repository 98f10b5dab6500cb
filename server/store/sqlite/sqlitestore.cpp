// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "store/sqlite/sqlitestore.h"

#include "store/rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <unistd.h>

namespace {

// Qt binds a null QString as SQL NULL; an empty name or location is text.
QVariant text(const QString &value)
{
    // Qt binds a null QString as SQL NULL, which the NOT NULL text columns would refuse; mapping
    // it to an empty string stores '' instead, while a non-null value passes through unchanged.
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QString next_connection_name()
{
    // The counter is atomic, so stores opened on different threads still get distinct Qt
    // connection names; the first store gets suffix 1, the next 2, and so on.
    static std::atomic<int> count{0};
    return QStringLiteral("quiverbolt-rating-%1").arg(++count);
}

// The current row of a query, as rows.h reads it.
struct QueryRow
{
    // Only a reference to the query is held, so a QueryRow must not outlive it; it reads whatever
    // row the query is on, which is meaningful only after next() returned true.
    const QSqlQuery &query;
    QString text(int column) const { return query.value(column).toString(); }
    qint64 number(int column) const { return query.value(column).toLongLong(); }
};

const QString &parameter(int number)
{
    // Built once, on the first call, from the SQLite dialect: the names for parameter numbers 0
    // through 8, so binding looks them up instead of formatting a name each time.
    static const std::vector<QString> names = [] {
        std::vector<QString> all;
        for (int n = 0; n <= 8; ++n)
            all.push_back(schema::sqlite.parameter(n));
        return all;
    }();
    // at() throws std::out_of_range for numbers outside 0..8; run_bound binds from number 1, so it
    // can take at most eight values.
    return names.at(static_cast<std::size_t>(number));
}

} // namespace

SqliteStore::SqliteStore(const QString &connection_name) : connection_name(connection_name)
{}

SqliteStore::~SqliteStore()
{
    // Every prepared query is replaced by an empty one before the connection closes, so no query
    // still uses the connection when removeDatabase runs.
    for (QSqlQuery *query : {&begin,
                             &commit_statement,
                             &rollback,
                             &mark_one,
                             &keep_one,
                             &undo_one,
                             &find_player,
                             &insert_player,
                             &raise_best,
                             &count_submission,
                             &insert_change,
                             &changes_since,
                             &stage_player,
                             &clear_staged,
                             &drop_known_staged,
                             &insert_staged,
                             &find_standing,
                             &ping,
                             &list_after[0],
                             &list_after[1],
                             &list_before[0],
                             &list_before[1],
                             &count_ahead_of[0],
                             &count_ahead_of[1],
                             &player_by_id,
                             &players_per_rating})
        *query = QSqlQuery();
    db.close();
    // The member's handle is dropped first; removeDatabase expects no QSqlDatabase copy of that
    // connection name to remain in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_name);
}

// Checks the driver and the folder, opens the Qt connection, then configures, migrates and
// prepares, in that order; any failure returns nothing with *error set, and destroying the partly
// built store removes its Qt connection. error must not be null.
std::unique_ptr<Store> SqliteStore::open(const QString &path, QString *error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        *error = QStringLiteral("Qt's SQLite driver is not installed (libqt5sql5-sqlite)");
        return nullptr;
    }
    // SQLite would open a file it cannot write read-only and fail only at the
    // first submission; the write-ahead log also needs the folder writable.
    const QFileInfo file(path);
    // The folder is the file's absolute directory, e.g. "data/rating.db" gives the absolute path
    // of "data"; SQLite also creates its -wal and -shm files there.
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir()) {
        *error = path + QStringLiteral(": the folder %1 does not exist").arg(folder.filePath());
        return nullptr;
    }
    // A file that does not exist yet is accepted when its folder is writable: SQLite creates it on
    // open.
    if (!folder.isWritable() || (file.exists() && !file.isWritable())) {
        *error = path + QStringLiteral(": cannot write the database there (read-only file "
                                       "system or no permission); the server needs to write "
                                       "the file and its folder");
        return nullptr;
    }
    // Held in a unique_ptr, so each early return below destroys the store and its Qt connection.
    std::unique_ptr<SqliteStore> store(new SqliteStore(next_connection_name()));
    store->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->connection_name);
    store->db.setDatabaseName(path);
    // Moderation tools may write beside the server: wait for them, not fail.
    store->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!store->db.open()) {
        *error = store->db.lastError().text();
        return nullptr;
    }
    // configure must come first so that migrations already write in WAL mode; prepare_statements
    // comes last because its statements name tables that migrate creates.
    if (!store->configure() || !store->migrate() || !store->prepare_statements()) {
        *error = path + QStringLiteral(": ") + store->error;
        return nullptr;
    }
    return store;
}

// Both run overloads copy the query's error text into the member error, which callers report; on
// success error is left as it was.
bool SqliteStore::run(QSqlQuery &query)
{
    if (query.exec())
        return true;
    error = query.lastError().text();
    return false;
}

// A one-off statement, prepared and dropped with the local query.
bool SqliteStore::run(const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    error = query.lastError().text();
    return false;
}

bool SqliteStore::configure()
{
    // A reply goes out only after its commit is on disk: the log is synced at
    // every commit, and readers never wait for the writer.
    QSqlQuery mode(db);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next()) {
        error = mode.lastError().text();
        return false;
    }
    // SQLite does not fail when WAL cannot be used; it reports the mode it kept (for an in-memory
    // database, "memory"), so anything but "wal" is refused here.
    if (mode.value(0).toString() != QLatin1String("wal")) {
        error = QStringLiteral("cannot use write-ahead logging (journal mode %1)")
                    .arg(mode.value(0).toString());
        return false;
    }
    // A million players make a file of some 150 MB: a larger page cache than
    // SQLite's 2 MB keeps the indexes that every submission walks in memory.
    return run(QStringLiteral("PRAGMA synchronous=FULL")) &&
           run(QStringLiteral("PRAGMA cache_size=-65536"));
}

bool SqliteStore::migrate()
{
    QSqlQuery version(db);
    // user_version is 0 in a new, empty file, so every migration step runs for it.
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        error = version.lastError().text();
        return false;
    }
    const int current = version.value(0).toInt();
    // Releases the read statement before the write transaction starts.
    version.finish();
    // A file from a newer schema is refused rather than used with statements written for an older
    // one.
    if (current > schema::version) {
        error = schema::newer_schema_error(current);
        return false;
    }
    if (current == schema::version)
        return true;

    // All steps and the new user_version share one IMMEDIATE transaction, so either every step
    // applies or none does.
    if (!run(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // The prepared statements come after the schema: a plain ROLLBACK here.
    const auto abandon = [this] {
        const QString why = error;
        run(QStringLiteral("ROLLBACK"));
        error = why;
    };
    const std::vector<QStringList> steps = schema::migrations(schema::sqlite);
    // Step n lives at index n - 1: with current 2 and schema::version 4, steps[2] and steps[3]
    // run, in order.
    for (int step = current + 1; step <= schema::version; ++step) {
        for (const QString &statement : steps[std::size_t(step - 1)]) {
            if (!run(statement)) {
                abandon();
                return false;
            }
        }
    }
    // The version is our own constant: PRAGMA takes no bound parameter.
    if (!run(QStringLiteral("PRAGMA user_version = %1").arg(schema::version)) ||
        !run(QStringLiteral("COMMIT"))) {
        abandon();
        return false;
    }
    return true;
}

bool SqliteStore::prepare(QSqlQuery &query, const QString &sql)
{
    // Each call replaces the query with a fresh one on this connection; forward-only stops Qt from
    // caching rows that are read once.
    query = QSqlQuery(db);
    query.setForwardOnly(true);
    if (query.prepare(sql))
        return true;
    error = query.lastError().text();
    return false;
}

// The temporary table belongs to this connection alone and is gone when it closes; its primary key
// makes a duplicate player within one add_players batch a single staged row.
bool SqliteStore::prepare_statements()
{
    // The players that add_players brings in, before they join the table;
    // this connection's own, gone when it closes.
    if (!run(QStringLiteral("CREATE TEMP TABLE staged_players (rating TEXT NOT NULL,"
                            " name_key TEXT NOT NULL, location_key TEXT NOT NULL,"
                            " name TEXT NOT NULL, location TEXT NOT NULL, best INTEGER NOT NULL,"
                            " PRIMARY KEY (rating, name_key, location_key)) WITHOUT ROWID")))
        return false;
    // Turns the Latin-1 literals below into QStrings.
    const auto sql = [](const char *text) { return QString::fromLatin1(text); };
    const schema::Statements shared = schema::statements(schema::sqlite);
    // Index 0 holds the world-wide statements and index 1 the per-location ones; list_players and
    // count_ahead choose by whether location_key is empty.
    for (int local = 0; local < 2; ++local) {
        if (!prepare(list_after[local],
                     schema::list_players(schema::sqlite, ListingDirection::after, local)) ||
            !prepare(list_before[local],
                     schema::list_players(schema::sqlite, ListingDirection::before, local)) ||
            !prepare(count_ahead_of[local], schema::count_ahead(schema::sqlite, local)))
            return false;
    }
    // && stops at the first statement that fails to prepare, leaving its error. The savepoint is
    // always named "one"; submit releases it after each submission, so no two are open at once.
    return prepare(begin, sql("BEGIN IMMEDIATE")) && prepare(commit_statement, sql("COMMIT")) &&
           prepare(rollback, sql("ROLLBACK")) && prepare(mark_one, sql("SAVEPOINT one")) &&
           prepare(keep_one, sql("RELEASE one")) && prepare(undo_one, sql("ROLLBACK TO one")) &&
           prepare(find_player, shared.find_player) &&
           prepare(insert_player,
                   sql("INSERT INTO players (rating, name_key, location_key, name, location,"
                       " best, best_at, submissions) VALUES (?, ?, ?, ?, ?, ?, ?, 1)")) &&
           prepare(raise_best, sql("UPDATE players SET best = ?, best_at = ?, name = ?,"
                                   " location = ?, submissions = submissions + 1 WHERE id = ?")) &&
           prepare(count_submission, sql("UPDATE players SET name = ?, location = ?,"
                                         " submissions = submissions + 1 WHERE id = ?")) &&
           prepare(insert_change, shared.insert_change) &&
           prepare(changes_since, shared.changes_since) &&
           prepare(stage_player,
                   sql("INSERT OR IGNORE INTO temp.staged_players (rating, name_key,"
                       " location_key, name, location, best) VALUES (?, ?, ?, ?, ?, ?)")) &&
           prepare(clear_staged, sql("DELETE FROM temp.staged_players")) &&
           prepare(drop_known_staged,
                   sql("DELETE FROM temp.staged_players WHERE EXISTS (SELECT 1 FROM players p"
                       " WHERE p.rating = staged_players.rating"
                       " AND p.name_key = staged_players.name_key"
                       " AND p.location_key = staged_players.location_key)")) &&
           prepare(insert_staged,
                   sql("INSERT INTO players (rating, name_key, location_key, name, location, best,"
                       " best_at, submissions) SELECT rating, name_key, location_key, name,"
                       " location, best, ?, 1 FROM temp.staged_players")) &&
           prepare(find_standing, shared.find_standing) &&
           prepare(ping, sql("SELECT count(*) FROM sqlite_master")) &&
           prepare(player_by_id, shared.player_by_id) &&
           prepare(players_per_rating, shared.players_per_rating);
}

bool SqliteStore::begin_writing(bool need_index)
{
    // BEGIN IMMEDIATE takes the write lock at once, so no other writer commits between this
    // catch-up and this transaction's own changes.
    if (!run(begin))
        return false;
    // Set before catch_up, so a load_index it triggers reads inside this transaction instead of
    // opening its own.
    writing = true;
    // With need_index false, a place log that is not loaded yet stays unloaded; either failure
    // undoes the transaction.
    if (catch_up(need_index) && prune_log())
        return true;
    roll_back();
    return false;
}

bool SqliteStore::commit()
{
    // A failed COMMIT is followed by a rollback, so neither the file nor the place log keeps the
    // transaction open.
    if (!run(commit_statement)) {
        roll_back();
        return false;
    }
    writing = false;
    // The place log hears of the commit only after SQLite reports success.
    place_log.committed();
    return true;
}

void SqliteStore::roll_back()
{
    // The caller's error is kept: ROLLBACK's own outcome is ignored and must not replace the
    // reason that caused it.
    const QString why = error;
    run(rollback);
    writing = false;
    place_log.rolled_back();
    error = why;
}

bool SqliteStore::load_index()
{
    // One read transaction: the players and the last change they include.
    const bool own_transaction = !writing;
    // Plain BEGIN is deferred, so the read snapshot starts at the first SELECT; in WAL mode it
    // does not wait for the writer. Inside a write transaction, load_index joins it instead.
    if (own_transaction && !run(QStringLiteral("BEGIN")))
        return false;
    // Ends only a transaction this call opened, committing on success and rolling back on failure,
    // and keeps error across that statement.
    const auto done = [this, own_transaction](bool ok) {
        if (own_transaction) {
            const QString why = error;
            run(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
            error = why;
        }
        return ok;
    };
    QSqlQuery through(db);
    // The last change is the greater of the highest seq still kept and pruned_through. Example:
    // rows up to seq 120 with pruned_through 100 give 120; an empty place_changes with
    // pruned_through 100 gives 100.
    if (!through.exec(QStringLiteral("SELECT max(coalesce((SELECT max(seq) FROM place_changes),"
                                     " 0), pruned_through) FROM place_log")) ||
        !through.next()) {
        error = through.lastError().text();
        return done(false);
    }
    const qint64 last_change = through.value(0).toLongLong();
    through.finish();
    QSqlQuery players(db);
    players.setForwardOnly(true);
    // Only the three columns the place index needs are read, in one forward pass.
    if (!players.exec(QStringLiteral("SELECT rating, location_key, best FROM players"))) {
        error = players.lastError().text();
        return done(false);
    }
    PlaceIndex::Loader loader;
    while (players.next()) {
        loader.add(rows::rating(QueryRow{players}, 0), players.value(1).toString(),
                   players.value(2).toInt());
    }
    // next() returns false both at the end and on an error; the error check tells the two apart.
    if (players.lastError().isValid()) {
        error = players.lastError().text();
        return done(false);
    }
    players.finish();
    // The built index is paired with last_change, so later catch-ups start from the changes after
    // it.
    place_log.load(loader.finish(), last_change);
    return done(true);
}

bool SqliteStore::catch_up(bool need_index)
{
    // An index that was never loaded is loaded only when needed; otherwise catch_up succeeds
    // without reading anything.
    if (!place_log.loaded())
        return !need_index || load_index();
    // The query receives the last change already applied in memory as :p1.
    changes_since.bindValue(parameter(1), place_log.applied());
    if (!run(changes_since))
        return false;
    bool current = true;
    while (current && changes_since.next()) {
        // A row whose first column is 0 carries a pruned_through mark in column 1; when the place
        // log cannot accept it, the loop stops and the whole index is read again below.
        if (changes_since.value(0).toInt() == 0) {
            current = place_log.pruned_through(changes_since.value(1).toLongLong());
            continue;
        }
        // Columns: 1 the change's seq, 2 the rating, 3 the location key, 4 the old best, 5 the new
        // best.
        place_log.apply(changes_since.value(1).toLongLong(),
                        rows::rating(QueryRow{changes_since}, 2), changes_since.value(3).toString(),
                        changes_since.value(4).toInt(), changes_since.value(5).toInt());
    }
    changes_since.finish();
    // On a clean pass this is true without a reload; after a rejected mark, load_index rebuilds
    // from the players table within the caller's transaction.
    return current || load_index();
}

bool SqliteStore::prune_log()
{
    // No point means nothing needs pruning.
    const std::optional<qint64> point = place_log.prune_point();
    if (!point)
        return true;
    QSqlQuery pruning;
    // Both statements run in the caller's write transaction; memory records the prune only after
    // both succeed.
    if (!run_bound(pruning, QStringLiteral("DELETE FROM place_changes WHERE seq <= :p1"),
                   {*point}) ||
        !run_bound(pruning, QStringLiteral("UPDATE place_log SET pruned_through = :p1"), {*point}))
        return false;
    place_log.pruned(*point);
    return true;
}

// Writes one change row, records its seq, then moves the player in the in-memory index. A removal
// passes a new best of 0; e.g. a best raised from 250 to 300 logs (250, 300).
bool SqliteStore::log_move(Rating rating, const QString &location_key, int old_best, int new_best)
{
    insert_change.bindValue(parameter(1), rating_letter(rating));
    insert_change.bindValue(parameter(2), text(location_key));
    insert_change.bindValue(parameter(3), old_best);
    insert_change.bindValue(parameter(4), new_best);
    // insert_change returns the new row's seq as a result row, so a missing row counts as a
    // failure.
    if (!run(insert_change) || !insert_change.next()) {
        error = insert_change.lastError().text();
        return false;
    }
    place_log.logged(insert_change.value(0).toLongLong());
    insert_change.finish();
    place_log.move(rating, location_key, old_best, new_best);
    return true;
}

bool SqliteStore::list_players(Rating rating, const QString &location_key,
                               const std::optional<ListingKey> &key, ListingDirection direction,
                               int limit, Listing &listing)
{
    listing = Listing();
    // An empty location key selects the world statements, which take no :p6.
    const int local = location_key.isEmpty() ? 0 : 1;
    const bool after = direction == ListingDirection::after;
    QSqlQuery &query = after ? list_after[local] : list_before[local];
    // No key: from the top, after a best that no player reaches.
    query.bindValue(parameter(1), rating_letter(rating));
    // With no key, the best bound is the largest qint64, so the page starts at the top of the
    // ranking.
    query.bindValue(parameter(2), key ? qint64(key->best) : std::numeric_limits<qint64>::max());
    query.bindValue(parameter(3), key ? key->best_at : 0);
    query.bindValue(parameter(4), key ? key->player_id : 0);
    query.bindValue(parameter(5), limit);
    if (local)
        query.bindValue(parameter(6), location_key);
    if (!run(query))
        return false;
    while (query.next())
        listing.rows.push_back(rows::player_record(QueryRow{query}));
    query.finish();
    if (!after)
        std::reverse(listing.rows.begin(), listing.rows.end());
    // An empty page has no first row; the ahead counts stay at the zeros of a fresh Listing.
    if (listing.rows.empty())
        return true;
    return count_ahead(rating, location_key, listing.rows.front().key(), listing);
}

bool SqliteStore::count_ahead(Rating rating, const QString &location_key, const ListingKey &first,
                              Listing &listing)
{
    const int local = location_key.isEmpty() ? 0 : 1;
    QSqlQuery &query = count_ahead_of[local];
    query.bindValue(parameter(1), rating_letter(rating));
    query.bindValue(parameter(2), first.best);
    query.bindValue(parameter(3), first.best_at);
    query.bindValue(parameter(4), first.player_id);
    if (local)
        query.bindValue(parameter(5), location_key);
    // count_ahead_of returns a single row holding both counts, so a missing row is an error.
    if (!run(query) || !query.next()) {
        error = query.lastError().text();
        return false;
    }
    listing.ahead_of_first = query.value(0).toLongLong();
    listing.above_first = query.value(1).toLongLong();
    query.finish();
    return true;
}

bool SqliteStore::find_player_by_id(qint64 player_id, std::optional<PlayerRecord> &found)
{
    // When no player has the id, found stays empty and the call still succeeds: absence is not an
    // error.
    found.reset();
    player_by_id.bindValue(parameter(1), player_id);
    if (!run(player_by_id))
        return false;
    if (player_by_id.next())
        found = rows::player_record(QueryRow{player_by_id});
    player_by_id.finish();
    return true;
}

bool SqliteStore::count_players(PlayerCounts &counts)
{
    // Ratings with no row keep the count of 0 from the reset.
    counts = PlayerCounts();
    if (!run(players_per_rating))
        return false;
    while (players_per_rating.next()) {
        const qint64 count = players_per_rating.value(1).toLongLong();
        (rows::rating(QueryRow{players_per_rating}, 0) == Rating::women ? counts.women
                                                                        : counts.men) = count;
    }
    players_per_rating.finish();
    return true;
}

bool SqliteStore::store_one(const Submission &submission, qint64 now_ms, Standing &standing)
{
    // Runs inside submit's savepoint. Every path that returns true fills standing; a banned player
    // returns true with nothing written.
    standing = Standing();
    standing.rating = submission.rating;

    // Who the player is, and whether they are banned, in one statement.
    find_standing.bindValue(parameter(1), rating_letter(submission.rating));
    find_standing.bindValue(parameter(2), text(submission.name_key));
    find_standing.bindValue(parameter(3), text(submission.location_key));
    // find_standing returns one row even for an unknown player (column 0 NULL), so no row at all
    // is treated as a failure.
    if (!run(find_standing) || !find_standing.next()) {
        error = find_standing.lastError().text();
        return false;
    }
    const bool known = !find_standing.value(0).isNull();
    int best_so_far = 0;
    if (known) {
        standing.player_id = find_standing.value(0).toLongLong();
        best_so_far = find_standing.value(1).toInt();
    }
    // A ban is reported whether or not the player exists, and nothing of the submission is stored.
    standing.banned = find_standing.value(2).toInt() != 0;
    find_standing.finish();
    if (standing.banned)
        return true;

    // For an unknown player the previous best is taken as 0.
    const KeptBest kept = keep_best(best_so_far, submission.value);
    if (!known) {
        // These statements use positional ? placeholders, bound from 0 in the order of their
        // columns; submissions starts at 1 in the SQL.
        insert_player.bindValue(0, rating_letter(submission.rating));
        insert_player.bindValue(1, text(submission.name_key));
        insert_player.bindValue(2, text(submission.location_key));
        insert_player.bindValue(3, text(submission.name));
        insert_player.bindValue(4, text(submission.location));
        insert_player.bindValue(5, submission.value);
        insert_player.bindValue(6, now_ms);
        if (!run(insert_player))
            return false;
        // The new row's id becomes the player's id in the reply.
        standing.player_id = insert_player.lastInsertId().toLongLong();
    } else if (kept.improved) {
        raise_best.bindValue(0, submission.value);
        raise_best.bindValue(1, now_ms);
        raise_best.bindValue(2, text(submission.name));
        raise_best.bindValue(3, text(submission.location));
        raise_best.bindValue(4, standing.player_id);
        if (!run(raise_best))
            return false;
    } else {
        count_submission.bindValue(0, text(submission.name));
        count_submission.bindValue(1, text(submission.location));
        count_submission.bindValue(2, standing.player_id);
        if (!run(count_submission))
            return false;
    }
    // Only an improved best changes places; a new player whose value improves on 0 is logged as a
    // move from 0 to that value.
    if (kept.improved &&
        !log_move(submission.rating, submission.location_key, best_so_far, kept.best))
        return false;
    standing.best = kept.best;
    standing.improved = kept.improved;
    // Places come from the in-memory log, which already includes this submission's move.
    standing.world_place = place_log.world_place(submission.rating, kept.best);
    standing.local_place =
        place_log.local_place(submission.rating, submission.location_key, kept.best);
    return true;
}

bool SqliteStore::submit(const std::vector<Submission> &submissions, qint64 now_ms,
                         std::vector<Standing> &standings)
{
    // One default Standing per submission, so one that fails still has an entry, reset to empty.
    standings.assign(submissions.size(), Standing());
    // One transaction, one sync to disk, for every submission that queued.
    if (!begin_writing(true))
        return false;
    for (std::size_t i = 0; i < submissions.size(); ++i) {
        // A submission that fails on its own takes only itself back.
        const PlaceLog::Mark mark = place_log.mark();
        // Failing to set or release a savepoint ends the whole batch: nothing in it is committed.
        if (!run(mark_one)) {
            roll_back();
            return false;
        }
        if (store_one(submissions[i], now_ms, standings[i])) {
            if (!run(keep_one)) {
                roll_back();
                return false;
            }
            continue;
        }
        // A submission's own failure is logged and only its work is undone, in the place log and
        // then in the file.
        qCWarning(store_log).noquote() << "database error:" << error;
        standings[i] = Standing();
        place_log.undo_to(mark);
        // ROLLBACK TO leaves the savepoint open, so RELEASE must follow before the next submission
        // sets it again.
        if (!run(undo_one) || !run(keep_one)) {
            roll_back();
            return false;
        }
    }
    return commit();
}

bool SqliteStore::places(Rating rating, int best, const QString &location_key, int &world_place,
                         int &local_place)
{
    // Catches up first, so places include what other connections have committed.
    if (!catch_up(true))
        return false;
    world_place = place_log.world_place(rating, best);
    local_place = place_log.local_place(rating, location_key, best);
    return true;
}

bool SqliteStore::prepare_places()
{
    return catch_up(true);
}

bool SqliteStore::add_players(const std::vector<Submission> &players, qint64 now_ms)
{
    // Staged first, so that the players that are really new join the table
    // in a few statements over all of them. Every index then builds anew
    // (one mark in the log) rather than replaying a change per player.
    if (!begin_writing(false))
        return false;
    // Clears any rows left in the staging table before this batch.
    if (!run(clear_staged)) {
        roll_back();
        return false;
    }
    for (const Submission &player : players) {
        stage_player.bindValue(0, rating_letter(player.rating));
        stage_player.bindValue(1, text(player.name_key));
        stage_player.bindValue(2, text(player.location_key));
        stage_player.bindValue(3, text(player.name));
        stage_player.bindValue(4, text(player.location));
        stage_player.bindValue(5, player.value);
        // INSERT OR IGNORE keeps the first of several players with the same key in one batch; any
        // other failure abandons the whole call.
        if (!run(stage_player)) {
            roll_back();
            return false;
        }
    }
    insert_staged.bindValue(0, now_ms);
    QSqlQuery mark;
    // Known players are dropped from staging, the rest become players with best_at now_ms, and a
    // mark change is written; pruned_through moves to its seq and every change row through it,
    // mark included, is deleted, all before the single commit.
    if (!run(drop_known_staged) || !run(insert_staged) || !run(clear_staged) ||
        !run_bound(mark,
                   QStringLiteral("INSERT INTO place_changes (rating, location_key, old_best,"
                                  " new_best) VALUES ('m', '', 0, 0)"),
                   {}) ||
        !run_bound(mark,
                   QStringLiteral("UPDATE place_log SET pruned_through ="
                                  " (SELECT max(seq) FROM place_changes)"),
                   {}) ||
        !run_bound(mark,
                   QStringLiteral("DELETE FROM place_changes"
                                  " WHERE seq <= (SELECT pruned_through FROM place_log)"),
                   {}) ||
        !commit()) {
        roll_back();
        return false;
    }
    // The in-memory index no longer matches the table, so it is dropped.
    place_log.forget();
    return true;
}

bool SqliteStore::answers()
{
    // True only when the query runs and returns its row.
    if (!run(ping) || !ping.next())
        return false;
    ping.finish();
    return true;
}

bool SqliteStore::run_bound(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    // Unlike the members above, the statement is prepared afresh at each call; values bind in
    // order to :p1, :p2 and so on.
    query = QSqlQuery(db);
    if (!query.prepare(sql)) {
        error = query.lastError().text();
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(parameter(i + 1), values.at(i));
    return run(query);
}

bool SqliteStore::find_players(const PlayerFilter &filter, int limit,
                               std::vector<PlayerEntry> &players)
{
    players.clear();
    QSqlQuery query;
    // With no rating filter, an empty string is bound.
    const QString rating = filter.rating ? rating_letter(*filter.rating) : QString();
    if (!run_bound(query, schema::statements(schema::sqlite).find_players,
                   {text(rating), text(filter.name_key),
                    filter.location_key ? QStringLiteral("1") : QStringLiteral("0"),
                    text(filter.location_key.value_or(QString())), limit}))
        return false;
    while (query.next())
        players.push_back(rows::player_entry(QueryRow{query}));
    return true;
}

bool SqliteStore::take_away(Rating rating, const QString &name_key, const QString &location_key,
                            bool &removed)
{
    // Runs inside the caller's write transaction. No matching player is not an error: removed
    // stays false and the call succeeds.
    removed = false;
    find_player.bindValue(parameter(1), rating_letter(rating));
    find_player.bindValue(parameter(2), text(name_key));
    find_player.bindValue(parameter(3), text(location_key));
    if (!run(find_player))
        return false;
    if (!find_player.next())
        return true;
    const qint64 id = find_player.value(0).toLongLong();
    const int best = find_player.value(1).toInt();
    find_player.finish();
    QSqlQuery remove;
    // The removal is logged as the player's best falling to 0, so the places of others move up.
    if (!run_bound(remove, schema::statements(schema::sqlite).delete_player, {id}) ||
        !log_move(rating, location_key, best, 0))
        return false;
    removed = true;
    return true;
}

bool SqliteStore::remove_player(Rating rating, const QString &name_key, const QString &location_key,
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

bool SqliteStore::ban_player(const Submission &who, qint64 now_ms, bool &removed)
{
    // The ban row and the removal commit together; the ban is written even when no player existed,
    // and then removed is false.
    if (!begin_writing(false))
        return false;
    QSqlQuery ban;
    if (!run_bound(ban, schema::statements(schema::sqlite).insert_ban,
                   {rating_letter(who.rating), text(who.name_key), text(who.location_key),
                    text(who.name), text(who.location), now_ms}) ||
        !take_away(who.rating, who.name_key, who.location_key, removed)) {
        roll_back();
        return false;
    }
    return commit();
}

bool SqliteStore::unban_player(Rating rating, const QString &name_key, const QString &location_key,
                               bool &was_banned)
{
    if (!begin_writing(false))
        return false;
    QSqlQuery unban;
    if (!run_bound(unban, schema::statements(schema::sqlite).delete_ban,
                   {rating_letter(rating), text(name_key), text(location_key)})) {
        roll_back();
        return false;
    }
    // Whether a ban row existed is told by the delete's affected row count.
    was_banned = unban.numRowsAffected() > 0;
    return commit();
}

bool SqliteStore::find_bans(std::vector<PlayerEntry> &bans)
{
    bans.clear();
    QSqlQuery query;
    if (!run_bound(query, schema::statements(schema::sqlite).find_bans, {}))
        return false;
    while (query.next())
        bans.push_back(rows::ban_entry(QueryRow{query}));
    return true;
}

namespace {

struct CloseDatabase
{
    // sqlite3_close_v2 releases the handle; the unique_ptr calls it only for a non-null pointer.
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseDatabase>;

// Opens a file with the C API (nothing of Qt's connections is shared with a
// backup); nothing, with the reason, when it cannot.
Connection open_file(const QString &path, int flags, QString *error)
{
    sqlite3 *db = nullptr;
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is owned at once and closed
    // on every path; the message comes from the handle if there is one, else from the status code.
    const int status = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    Connection connection(db);
    if (status != SQLITE_OK) {
        *error = path + QStringLiteral(": ") +
                 QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(status));
        return nullptr;
    }
    // The same five-second wait for a locked file as the Qt connections use.
    sqlite3_busy_timeout(db, 5000);
    return connection;
}

// The first column of a statement's first row, as text.
QString first_value(sqlite3 *db, const char *sql)
{
    // A statement that fails to prepare or yields no row gives an empty string.
    sqlite3_stmt *statement = nullptr;
    QString value;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return value;
}

} // namespace

bool SqliteStore::back_up(const QString &path, const QString &copy_path, QString *error)
{
    // canonicalFilePath is empty for a file that does not exist, so the paths are compared only
    // when the copy exists.
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(copy_path).canonicalFilePath() &&
        QFileInfo::exists(copy_path)) {
        *error = QStringLiteral("the copy must go to another file than the database");
        return false;
    }
    // The database must exist: opening it must not make an empty one.
    const Connection source = open_file(path, SQLITE_OPEN_READWRITE, error);
    if (!source)
        return false;
    // A user_version of 0, or one that cannot be read (an empty answer turns into 0), means the
    // file has no migrated schema and is refused.
    if (first_value(source.get(), "PRAGMA user_version").toInt() <= 0) {
        *error = path + QStringLiteral(": not a rating database");
        return false;
    }
    // Written beside the copy's place and moved there when it is whole.
    const QString partial = copy_path + QStringLiteral(".partial");
    // A partial file left by an earlier run is removed, so the backup writes into a new file.
    QFile::remove(partial);
    bool ok = false;
    {
        const Connection copy =
            open_file(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
        if (!copy)
            return false;
        // All pages in one step: one read snapshot of the source, taken without
        // stopping its writers (write-ahead log), so the copy is consistent.
        sqlite3_backup *backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
        if (!backup) {
            *error = QString::fromUtf8(sqlite3_errmsg(copy.get()));
        } else {
            // Step -1 copies all remaining pages at once; while the source is busy or locked the
            // step is retried every 50 ms, with no limit on tries.
            int status = sqlite3_backup_step(backup, -1);
            while (status == SQLITE_BUSY || status == SQLITE_LOCKED) {
                sqlite3_sleep(50);
                status = sqlite3_backup_step(backup, -1);
            }
            // The backup is finished in every case; the last step's status decides the outcome.
            sqlite3_backup_finish(backup);
            if (status != SQLITE_DONE) {
                *error = QString::fromUtf8(sqlite3_errstr(status));
            } else {
                // The integrity check's first row reads "ok" for a sound file; otherwise its text
                // becomes part of the error.
                const QString check = first_value(copy.get(), "PRAGMA integrity_check");
                ok = check == QLatin1String("ok");
                if (!ok)
                    *error = QStringLiteral("the copy failed SQLite's integrity check: ") + check;
            }
        }
    }
    if (!ok) {
        // The partial file is removed on every failure after it was made.
        QFile::remove(partial);
        return false;
    }
    // The copy's bytes are on disk (the backup commits with a sync); the new
    // name is made durable with its folder.
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(copy_path).constData()) != 0) {
        *error = copy_path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(partial);
        return false;
    }
    // Syncing the folder makes the rename itself durable; if the folder cannot be opened, that
    // sync is skipped and the backup still succeeds.
    const int folder = ::open(QFile::encodeName(QFileInfo(copy_path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}
