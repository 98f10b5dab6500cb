// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "store/postgresql/postgresqlstore.h"

#include "store/rows.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace {

// The advisory lock that write transactions and migrations take in turn;
// "QBRT" in ASCII, so that it is recognisable in pg_locks.
constexpr const char *writer_lock = "SELECT pg_advisory_xact_lock(1363235412)";

// Decimal text of the value, the text format that every libpq call in this file sends its
// parameters in; for example 1500 becomes "1500".
QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// UTF-8 bytes, matching the client encoding that connect sets, so the server reads the same
// characters the QString held.
QByteArray text(const QString &value)
{
    return value.toUtf8();
}

// One field of COPY's text format: backslash, tab, newline and carriage
// return escaped.
void append_copy_field(QByteArray &line, const QByteArray &field)
{
    // Goes byte by byte. Bytes of multi-byte UTF-8 characters never equal these four ASCII bytes,
    // so they pass through unchanged; for example a tab inside a name becomes a backslash followed
    // by 't', so COPY does not read it as a column break.
    for (const char c : field) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

// One row of a result, as rows.h reads it.
struct ResultRow
{
    // Borrowed, not owned: the Result holding this PGresult must outlive the row.
    const PGresult *result;
    int row;
    // PQgetvalue gives an empty string for a null field, so a null reads as an empty QString here.
    QString text(int column) const { return QString::fromUtf8(PQgetvalue(result, row, column)); }
    // atoll gives 0 for text that is not a number, including the empty string of a null field.
    qint64 number(int column) const { return std::atoll(PQgetvalue(result, row, column)); }
};

// Turns the schema module's statement text into the bytes PQprepare takes.
QByteArray sql(const QString &text)
{
    return text.toUtf8();
}

// A name and its SQL. run and send refer to the statement by this name once prepare_statements has
// prepared it on the connection.
struct Statement
{
    const char *name;
    QByteArray sql;
};

// Prepared statements belong to one database session, so this whole list is prepared again after
// every new connection.
std::vector<Statement> statements()
{
    // The statements that the schema module writes for the PostgreSQL dialect; only their texts
    // are taken from it.
    const schema::Statements shared = schema::statements(schema::postgresql);
    return {
        {"begin", "BEGIN"},
        {"lock_writers", writer_lock},
        {"commit", "COMMIT"},
        {"rollback", "ROLLBACK"},
        {"find_player", sql(shared.find_player)},
        // By who the player is, not by id: a player new in this batch has no
        // id yet when these are sent.
        {"count_submission", "UPDATE players SET name = $1, location = $2,"
                             " submissions = submissions + 1"
                             " WHERE rating = $3 AND name_key = $4 AND location_key = $5"
                             " RETURNING id"},
        // A submission's statements: who the player is and whether they are
        // banned in one; the row and, when the best rose, its line in the
        // change log in one (1 rating, 3 location key, 6 or 1 the new best,
        // 8 the old).
        {"find_standing", sql(shared.find_standing)},
        {"insert_player_logged",
         "WITH added AS (INSERT INTO players (rating, name_key, location_key, name, location,"
         " best, best_at, submissions) VALUES ($1, $2, $3, $4, $5, $6, $7, 1) RETURNING id),"
         " logged AS (INSERT INTO place_changes (rating, location_key, old_best, new_best)"
         " SELECT $1, $3, 0, $6 FROM added RETURNING seq)"
         " SELECT added.id, logged.seq FROM added, logged"},
        {"raise_best_logged",
         "WITH raised AS (UPDATE players SET best = $1, best_at = $2, name = $3, location = $4,"
         " submissions = submissions + 1"
         " WHERE rating = $5 AND name_key = $6 AND location_key = $7 RETURNING id),"
         " logged AS (INSERT INTO place_changes (rating, location_key, old_best, new_best)"
         " SELECT $5, $7, $8, $1 FROM raised RETURNING seq)"
         " SELECT raised.id, logged.seq FROM raised, logged"},
        {"insert_change", sql(shared.insert_change)},
        {"changes_since", sql(shared.changes_since)},
        {"insert_staged",
         "WITH added AS (INSERT INTO players (rating, name_key, location_key, name, location,"
         " best, best_at, submissions)"
         " SELECT DISTINCT ON (rating, name_key, location_key) rating, name_key, location_key,"
         " name, location, best, $1, 1 FROM staged_players"
         " ORDER BY rating, name_key, location_key"
         " ON CONFLICT (rating, name_key, location_key) DO NOTHING"
         " RETURNING 1)"
         " SELECT count(*) FROM added"},
        {"find_players", sql(shared.find_players)},
        {"delete_player", sql(shared.delete_player)},
        {"insert_ban", sql(shared.insert_ban)},
        {"delete_ban", sql(shared.delete_ban)},
        {"find_bans", sql(shared.find_bans)},
        {"ping", "SELECT 1"},
        // The rating pages' reads, world and local.
        {"list_after_world",
         sql(schema::list_players(schema::postgresql, ListingDirection::after, false))},
        {"list_after_local",
         sql(schema::list_players(schema::postgresql, ListingDirection::after, true))},
        {"list_before_world",
         sql(schema::list_players(schema::postgresql, ListingDirection::before, false))},
        {"list_before_local",
         sql(schema::list_players(schema::postgresql, ListingDirection::before, true))},
        {"count_ahead_world", sql(schema::count_ahead(schema::postgresql, false))},
        {"count_ahead_local", sql(schema::count_ahead(schema::postgresql, true))},
        {"player_by_id", sql(shared.player_by_id)},
        {"players_per_rating", sql(shared.players_per_rating)},
    };
}

} // namespace

// unique_ptr never calls its deleter for a null pointer, so every PGresult reaching here is a real
// one that must be freed.
void PostgresqlStore::ResultDeleter::operator()(PGresult *result) const
{
    PQclear(result);
}

// Kept as UTF-8 bytes so that connect can hand the same URI to libpq each time it reconnects.
PostgresqlStore::PostgresqlStore(const QString &url) : url(url.toUtf8())
{}

// PQfinish both closes the session and frees the PGconn, including one whose connection attempt
// failed.
PostgresqlStore::~PostgresqlStore()
{
    if (connection)
        PQfinish(connection);
}

// The order matters. The schema must exist before preparing, because the server checks each
// statement against the tables at PREPARE time. On any failure the half-built store is destroyed,
// which closes its connection, and its message goes through error, which must not be null.
std::unique_ptr<Store> PostgresqlStore::open(const QString &url, QString *error)
{
    std::unique_ptr<PostgresqlStore> store(new PostgresqlStore(url));
    if (!store->connect() || !store->migrate() || !store->prepare_statements()) {
        *error = store->error;
        return nullptr;
    }
    return store;
}

// Also used to reconnect: the old PGconn is freed first so it does not leak.
bool PostgresqlStore::connect()
{
    if (connection)
        PQfinish(connection);
    // libpq reads the password from PGPASSFILE, ~/.pgpass or the URI's passfile.
    connection = PQconnectdb(url.constData());
    // A failed PGconn stays in connection. The next connect or the destructor frees it, and usable
    // sees its bad status.
    if (PQstatus(connection) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        return false;
    }
    // Without this, text() bytes and fromUtf8 readings would not match the server's encoding
    // whenever the database's default differs.
    if (PQsetClientEncoding(connection, "UTF8") != 0) {
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        return false;
    }
    // A reply goes out only after its commit is on disk, whatever the
    // database's default. Every statement here walks an index whatever its
    // parameters: planning each execution anew (the default for the first
    // ones, and kept when the estimates say so) costs more than running it.
    // The staging tables are this connection's own.
    for (const char *setup :
         {"SET synchronous_commit = on", "SET client_min_messages = warning",
          "SET plan_cache_mode = force_generic_plan",
          "CREATE TEMP TABLE staged_players (rating text NOT NULL, name_key text NOT NULL,"
          " location_key text NOT NULL, name text NOT NULL, location text NOT NULL,"
          " best integer NOT NULL) ON COMMIT DELETE ROWS"}) {
        // Stops at the first setting that fails, with run_simple's message in error.
        if (!run_simple(setup))
            return false;
    }
    // Settings and the temporary table live only as long as this session, which is why usable
    // calls connect again rather than merely reopening a socket.
    return true;
}

// After the connection broke (the database restarted, say), a new one with
// its statements prepared again.
bool PostgresqlStore::usable()
{
    // PQstatus reports what libpq last saw, so a broken link shows here only after some call has
    // failed on it. The reconnect skips migrate, because the schema is already current from open.
    if (PQstatus(connection) == CONNECTION_OK)
        return true;
    return connect() && prepare_statements();
}

// A null result (the connection failed before any reply) has an empty result message, so the
// connection's message is used instead.
PostgresqlStore::Result PostgresqlStore::run_simple(const QByteArray &sql)
{
    Result result(PQexec(connection, sql.constData()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    error = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
    if (error.isEmpty())
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    return nullptr;
}

// Every parameter goes as NUL-terminated text. An empty QByteArray is sent as an empty string, not
// as SQL NULL. The pointers in values are only borrowed from parameters for the duration of the
// call.
PostgresqlStore::Result PostgresqlStore::run(const char *name,
                                             const std::vector<QByteArray> &parameters)
{
    std::vector<const char *> values;
    values.reserve(parameters.size());
    for (const QByteArray &parameter : parameters)
        values.push_back(parameter.constData());
    Result result(PQexecPrepared(connection, name, static_cast<int>(values.size()), values.data(),
                                 nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    error = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
    if (error.isEmpty())
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    return nullptr;
}

// Runs as one transaction holding the writers' lock, which the server releases at COMMIT or
// ROLLBACK. PostgreSQL DDL is transactional, so a failing step leaves the schema exactly as it
// was, version row included.
bool PostgresqlStore::migrate()
{
    // One server migrates while any other starting at the same time waits,
    // then finds the schema current.
    if (!run_simple("BEGIN") || !run_simple(writer_lock) ||
        !run_simple("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)")) {
        // roll_back keeps the message of the statement that failed.
        roll_back();
        return false;
    }
    Result version = run_simple("SELECT coalesce(max(version), 0) FROM schema_version");
    if (!version) {
        roll_back();
        return false;
    }
    // coalesce turns an empty or new table into 0, so a fresh database starts from step 1 and the
    // field is never null.
    const int current = std::atoi(PQgetvalue(version.get(), 0, 0));
    if (current > schema::version) {
        error = schema::newer_schema_error(current);
        roll_back();
        return false;
    }
    const std::vector<QStringList> steps = schema::migrations(schema::postgresql);
    // Step n is steps[n-1]. For example, with current 2 and schema::version 4, the statements of
    // steps[2] and then steps[3] run.
    for (int step = current + 1; step <= schema::version; ++step) {
        for (const QString &statement : steps[std::size_t(step - 1)]) {
            if (!run_simple(statement.toUtf8())) {
                roll_back();
                return false;
            }
        }
    }
    // The version is our own constant, not input.
    if (!run_simple("DELETE FROM schema_version") ||
        !run_simple("INSERT INTO schema_version (version) VALUES (" + number(schema::version) +
                    ")") ||
        !run_simple("COMMIT")) {
        roll_back();
        return false;
    }
    // The single version row is rewritten only after every step ran, and the whole transaction
    // commits at once.
    return true;
}

// Must run after connect, because insert_staged names the temporary staging table, and after
// migrate, for the real tables. A failure reports the statement's name first, as in "find_player:
// <server message>".
bool PostgresqlStore::prepare_statements()
{
    for (const Statement &statement : statements()) {
        Result result(PQprepare(connection, statement.name, statement.sql.constData(), 0, nullptr));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
            error = QStringLiteral("%1: %2").arg(
                QString::fromLatin1(statement.name),
                QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed());
            return false;
        }
    }
    return true;
}

// The lock waits until any other server's write transaction ends, so from here on no other writer
// changes players or the change log. need_index asks catch_up to load the index when none is
// loaded yet.
bool PostgresqlStore::begin_writing(bool need_index)
{
    if (!usable())
        return false;
    if (run("begin") && run("lock_writers")) {
        // Set before catch_up, so that load_index reads inside this transaction instead of opening
        // its own.
        writing = true;
        if (catch_up(need_index) && prune_log())
            return true;
    }
    roll_back();
    return false;
}

// The place log hears committed only after COMMIT succeeded. A failed COMMIT goes through
// roll_back, so it hears rolled_back instead.
bool PostgresqlStore::commit()
{
    if (!run("commit")) {
        roll_back();
        return false;
    }
    writing = false;
    place_log.committed();
    return true;
}

// Resets the writing state and the place log even when there is nothing to roll back. ROLLBACK is
// sent only over a live connection with a transaction open. The caller's error is saved and
// restored around it, so it still names the original failure.
void PostgresqlStore::roll_back()
{
    writing = false;
    place_log.rolled_back();
    if (PQstatus(connection) != CONNECTION_OK || PQtransactionStatus(connection) == PQTRANS_IDLE)
        return;
    const QString why = error;
    Result(PQexec(connection, "ROLLBACK"));
    error = why;
}

// A reader's own transaction is REPEATABLE READ, so the last sequence number and every fetched
// player come from the same snapshot.
bool PostgresqlStore::load_index()
{
    // The players and the last change they include, from one snapshot; a
    // writer holds the writers' turn, which keeps them still anyway. A
    // cursor keeps the client's memory to one chunk of rows.
    const bool own_transaction = !writing;
    if (own_transaction && !run_simple("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))
        return false;
    // Inside a writer's transaction only the cursor is closed; the caller's roll_back ends that
    // transaction. In its own transaction, the ROLLBACK here ends it, keeping the first error.
    const auto failed = [this, own_transaction] {
        if (own_transaction) {
            const QString why = error;
            Result(PQexec(connection, "ROLLBACK"));
            error = why;
        } else {
            run_simple("CLOSE players_for_places");
        }
        return false;
    };
    // The greater of the newest change and the pruned point. An empty or fully pruned log still
    // yields where the loaded index stands, for example 500 when pruned_through is 500 and
    // place_changes is empty.
    const Result through =
        run_simple("SELECT greatest((SELECT coalesce(max(seq), 0) FROM place_changes),"
                   " pruned_through) FROM place_log");
    if (!through || !run_simple("DECLARE players_for_places NO SCROLL CURSOR FOR"
                                " SELECT rating, location_key, best FROM players"))
        return failed();
    // This is the sequence that the index includes, from which catch_up continues.
    const qint64 last_change = std::atoll(PQgetvalue(through.get(), 0, 0));
    PlaceIndex::Loader loader;
    for (;;) {
        // The cursor hands out 65536 rows at a time. For example, 100000 players arrive as chunks
        // of 65536, then 34464, then an empty chunk, which ends the loop.
        const Result chunk = run_simple("FETCH 65536 FROM players_for_places");
        if (!chunk)
            return failed();
        const int count = PQntuples(chunk.get());
        for (int row = 0; row < count; ++row) {
            // Columns follow the cursor's SELECT: 0 is the rating, 1 the location key, 2 the best.
            loader.add(rows::rating(ResultRow{chunk.get(), row}, 0),
                       QString::fromUtf8(PQgetvalue(chunk.get(), row, 1)),
                       std::atoi(PQgetvalue(chunk.get(), row, 2)));
        }
        if (count == 0)
            break;
    }
    // The cursor is closed explicitly because in a writer's transaction it would otherwise stay
    // open until that transaction ends.
    if (!run_simple("CLOSE players_for_places") || (own_transaction && !run_simple("COMMIT")))
        return failed();
    // The index is handed over only once every row was read and the transaction ended well.
    place_log.load(loader.finish(), last_change);
    return true;
}

// Without a loaded index there is nothing to bring up to date; one is loaded only when need_index
// asks for it. Otherwise this applies every change logged after the one already applied, including
// those from other servers.
bool PostgresqlStore::catch_up(bool need_index)
{
    if (!place_log.loaded())
        return !need_index || load_index();
    const Result changes = run("changes_since", {number(place_log.applied())});
    if (!changes)
        return false;
    for (int row = 0; row < PQntuples(changes.get()); ++row) {
        const qint64 seq = std::atoll(PQgetvalue(changes.get(), row, 1));
        // A row whose first column reads 0 goes to pruned_through rather than apply. When the
        // place log refuses it, the whole index is read again from the table.
        if (std::atoi(PQgetvalue(changes.get(), row, 0)) == 0) {
            if (!place_log.pruned_through(seq))
                return load_index();
            continue;
        }
        // Columns: 1 is the sequence, 2 the rating, 3 the location key, 4 and 5 the two bests, in
        // the order that insert_change's old and new best take.
        place_log.apply(seq, rows::rating(ResultRow{changes.get(), row}, 2),
                        QString::fromUtf8(PQgetvalue(changes.get(), row, 3)),
                        std::atoi(PQgetvalue(changes.get(), row, 4)),
                        std::atoi(PQgetvalue(changes.get(), row, 5)));
    }
    return true;
}

// The place log picks the point. Both statements run inside the writer's transaction, so other
// servers see the deletion and the new pruned_through together or not at all.
bool PostgresqlStore::prune_log()
{
    const std::optional<qint64> point = place_log.prune_point();
    if (!point)
        return true;
    // Our own number, not input.
    if (!run_simple("DELETE FROM place_changes WHERE seq <= " + number(*point)) ||
        !run_simple("UPDATE place_log SET pruned_through = " + number(*point)))
        return false;
    // The local log is told only after both statements succeeded.
    place_log.pruned(*point);
    return true;
}

// Queues the statement in the pipeline without waiting for its result. sent counts the results
// that sync must read back.
bool PostgresqlStore::send(const char *name, const std::vector<QByteArray> &parameters)
{
    std::vector<const char *> values;
    values.reserve(parameters.size());
    for (const QByteArray &parameter : parameters)
        values.push_back(parameter.constData());
    if (PQsendQueryPrepared(connection, name, static_cast<int>(values.size()), values.data(),
                            nullptr, nullptr, 0) == 1) {
        ++sent;
        return true;
    }
    error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    return false;
}

// PQpipelineSync ends the batch and flushes it. Then exactly sent results are read, each followed
// by a null, and finally the sync marker. Results are kept in the order they were sent, so
// results[k] answers the k-th send.
bool PostgresqlStore::sync(std::vector<Result> &results)
{
    results.clear();
    if (PQpipelineSync(connection) != 1) {
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        return false;
    }
    bool ok = true;
    for (; sent > 0; --sent) {
        Result result(PQgetResult(connection));
        if (!result) {
            error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
            return false;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        // After the first failure the server skips the rest of the pipeline, and those statements
        // come back as aborted. error therefore keeps the first statement's own message.
        if (ok && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            error = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
            ok = false;
        }
        results.push_back(std::move(result));
        // Each statement's results end with a null.
        while (PGresult *more = PQgetResult(connection))
            PQclear(more);
    }
    const Result synced(PQgetResult(connection));
    // A null result also lands here, since its status is not a sync. This means the count of
    // results read differed from what was sent.
    if (PQresultStatus(synced.get()) != PGRES_PIPELINE_SYNC) {
        error = QStringLiteral("lost step with the database in a pipeline");
        return false;
    }
    return ok;
}

// Works in two passes over chunks of pipeline_chunk submissions: first every look-up, then every
// write. The nth row, standing and submission all share index n.
bool PostgresqlStore::store_batch(const std::vector<Submission> &submissions, qint64 now_ms,
                                  std::vector<Standing> &standings)
{
    struct Row
    {
        // Players are compared by their rating letter and keys as bytes, which is how the table
        // identifies a player.
        QByteArray rating, name_key, location_key;
        bool operator<(const Row &other) const
        {
            return std::tie(rating, name_key, location_key) <
                   std::tie(other.rating, other.name_key, other.location_key);
        }
    };
    std::vector<Row> rows;
    rows.reserve(submissions.size());
    for (const Submission &s : submissions)
        rows.push_back(Row{text(rating_letter(s.rating)), text(s.name_key), text(s.location_key)});

    // Who is known, and their best, before the batch: the look-ups go out
    // together and come back together.
    std::map<Row, int> bests;
    // Keyed by player, so repeated submissions from one player share an entry. For example, an
    // unknown player submitting 100 and then 120 in one batch gets an insert first; the second
    // submission then finds bests at 100 and raises it to 120.
    std::set<Row> banned;
    std::vector<Result> results;
    for (std::size_t first = 0; first < rows.size(); first += pipeline_chunk) {
        const std::size_t last = std::min(rows.size(), first + pipeline_chunk);
        for (std::size_t i = first; i < last; ++i) {
            if (!send("find_standing", {rows[i].rating, rows[i].name_key, rows[i].location_key}))
                return false;
        }
        if (!sync(results))
            return false;
        for (std::size_t i = first; i < last; ++i) {
            PGresult *found = results[i - first].get();
            // Row 0 of each look-up is read. A null first column means no such player yet; column
            // 1 is the current best.
            if (!PQgetisnull(found, 0, 0))
                bests[rows[i]] = std::atoi(PQgetvalue(found, 0, 1));
            // PostgreSQL writes a boolean as 't' or 'f' in text results.
            if (PQgetvalue(found, 0, 2)[0] == 't')
                banned.insert(rows[i]);
        }
    }

    // Then, in order, each submission's write (with its change-log line when
    // the best rose), its move in the index and its places from it.
    for (std::size_t first = 0; first < rows.size(); first += pipeline_chunk) {
        const std::size_t last = std::min(rows.size(), first + pipeline_chunk);
        // One flag per submission of this chunk, telling whether its write returns a change-log
        // sequence in column 1.
        std::vector<bool> moved;
        for (std::size_t i = first; i < last; ++i) {
            const Submission &s = submissions[i];
            const Row &row = rows[i];
            Standing &standing = standings[i];
            standing = Standing();
            standing.rating = s.rating;
            // No statement is sent for a banned player, so results holds no entry for it. The
            // read-back loop below skips banned standings to stay aligned.
            if (banned.count(row) > 0) {
                // Nothing of a banned player's is stored.
                standing.banned = true;
                moved.push_back(false);
                continue;
            }
            const auto known = bests.find(row);
            // An unknown player counts as having best 0.
            const int old_best = known == bests.end() ? 0 : known->second;
            const KeptBest kept = keep_best(old_best, s.value);
            bool sent_ok;
            // Unknown players are inserted along with a change-log line from 0. For a known
            // player, a better value raises the best, with a line from old to new; for example,
            // old 120 and new 130 raises, while new 110 only counts.
            if (known == bests.end()) {
                sent_ok = send("insert_player_logged",
                               {row.rating, row.name_key, row.location_key, text(s.name),
                                text(s.location), number(s.value), number(now_ms)});
            } else if (kept.improved) {
                sent_ok = send("raise_best_logged",
                               {number(s.value), number(now_ms), text(s.name), text(s.location),
                                row.rating, row.name_key, row.location_key, number(old_best)});
            } else {
                // A lower value changes nothing but the count and the spelling.
                sent_ok = send("count_submission", {text(s.name), text(s.location), row.rating,
                                                    row.name_key, row.location_key});
            }
            if (!sent_ok)
                return false;
            standing.improved = kept.improved;
            standing.best = kept.best;
            // Later submissions in this batch from the same player compare against this best, not
            // the one read before the batch.
            bests[row] = kept.best;
            moved.push_back(kept.improved);
            // The index moves before the database confirms the write, so each later submission in
            // the batch is placed against it. A failed batch ends in roll_back, which tells the
            // place log rolled_back.
            if (kept.improved)
                place_log.move(s.rating, s.location_key, old_best, kept.best);
            // Places come from the in-memory index, not from another query.
            standing.world_place = place_log.world_place(s.rating, kept.best);
            standing.local_place = place_log.local_place(s.rating, s.location_key, kept.best);
        }
        if (!sync(results))
            return false;
        std::size_t at = 0;
        for (std::size_t i = first; i < last; ++i) {
            Standing &standing = standings[i];
            if (standing.banned)
                continue;
            // at advances only over the submissions that sent a statement. Column 0 is the
            // player's id from each of the three writes' RETURNING.
            PGresult *written = results[at++].get();
            standing.player_id = std::atoll(PQgetvalue(written, 0, 0));
            // Only the two logged writes return a sequence in column 1; count_submission returns
            // the id alone.
            if (moved[i - first])
                place_log.logged(std::atoll(PQgetvalue(written, 0, 1)));
        }
    }
    return true;
}

// Everything is tried in one transaction first. For example, with five submissions where the third
// fails, the whole batch rolls back; the retry then stores the other four, each in its own commit,
// and the third keeps an empty Standing while the call still returns true.
bool PostgresqlStore::submit(const std::vector<Submission> &submissions, qint64 now_ms,
                             std::vector<Standing> &standings)
{
    if (store_together(submissions, now_ms, standings))
        return true;
    // A single submission would only repeat the same call. A broken connection returns false so
    // the caller sees the outage.
    if (submissions.size() < 2 || PQstatus(connection) != CONNECTION_OK)
        return false;
    // A submission that fails on its own takes only itself back: the batch
    // again, each in a transaction of its own.
    qCWarning(store_log).noquote() << "database error:" << error;
    std::vector<Standing> alone;
    for (std::size_t i = 0; i < submissions.size(); ++i) {
        // store_together reassigns alone on each call, so front() is always this submission's
        // standing.
        if (store_together({submissions[i]}, now_ms, alone)) {
            standings[i] = alone.front();
            continue;
        }
        // Standings already filled for earlier submissions stay as they are.
        if (PQstatus(connection) != CONNECTION_OK)
            return false;
        qCWarning(store_log).noquote() << "database error:" << error;
        standings[i] = Standing();
    }
    return true;
}

// standings is sized before anything can fail, so store_batch can write at every index and callers
// get empty standings on failure.
bool PostgresqlStore::store_together(const std::vector<Submission> &submissions, qint64 now_ms,
                                     std::vector<Standing> &standings)
{
    standings.assign(submissions.size(), Standing());
    // One transaction, one sync to disk, for every submission that queued;
    // its statements go out in a pipeline, one round trip for many.
    if (!begin_writing(true))
        return false;
    // Pipeline mode starts only after begin_writing, whose PQexec calls libpq does not allow in
    // pipeline mode. It ends before commit for the same reason.
    if (PQenterPipelineMode(connection) != 1) {
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        roll_back();
        return false;
    }
    // A sync that stopped early leaves a stale count behind, so the count starts from zero here.
    sent = 0;
    bool stored = store_batch(submissions, now_ms, standings);
    // Statements still queued must be read back before pipeline mode can end. The first failure's
    // message is kept over whatever the drain reports.
    if (!stored && sent > 0) {
        std::vector<Result> ignored;
        const QString why = error;
        sync(ignored);
        error = why;
    }
    if (PQexitPipelineMode(connection) != 1) {
        if (stored)
            error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        stored = false;
    }
    if (!stored) {
        roll_back();
        return false;
    }
    return commit();
}

// Outside a writer's transaction, catch_up's changes_since runs as its own statement. The places
// then include changes that other servers committed up to that moment.
bool PostgresqlStore::places(Rating rating, int best, const QString &location_key, int &world_place,
                             int &local_place)
{
    if (!usable() || !catch_up(true))
        return false;
    world_place = place_log.world_place(rating, best);
    local_place = place_log.local_place(rating, location_key, best);
    return true;
}

// Brings the index up to date without asking about any place.
bool PostgresqlStore::prepare_places()
{
    return usable() && catch_up(true);
}

// Each line reads: rating letter, tab, name key, tab, location key, tab, name, tab, location, tab,
// value, newline. These are the columns of the COPY statement in COPY's text format.
bool PostgresqlStore::copy_players(const std::vector<Submission> &players)
{
    const Result started(PQexec(connection, "COPY staged_players (rating, name_key, location_key,"
                                            " name, location, best) FROM STDIN"));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN) {
        error = QString::fromUtf8(PQresultErrorMessage(started.get())).trimmed();
        return false;
    }
    QByteArray chunk;
    // PQputCopyData returns 1 once libpq has taken the data, so chunk can be reused at once.
    const auto flush = [this, &chunk] {
        if (PQputCopyData(connection, chunk.constData(), chunk.size()) != 1) {
            error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
            return false;
        }
        chunk.clear();
        return true;
    };
    for (const Submission &player : players) {
        chunk += text(rating_letter(player.rating));
        for (const QString &field :
             {player.name_key, player.location_key, player.name, player.location}) {
            chunk += '\t';
            append_copy_field(chunk, text(field));
        }
        chunk += '\t' + number(player.value) + '\n';
        // Sent whenever more than 1048576 bytes have gathered, so the buffer stays near 1 MiB
        // however many players there are.
        if (chunk.size() > (1 << 20) && !flush())
            return false;
    }
    // A null error message ends the COPY normally instead of cancelling it.
    if ((!chunk.isEmpty() && !flush()) || PQputCopyEnd(connection, nullptr) != 1) {
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        return false;
    }
    // After the COPY's own result, the rest is drained to the null, so the connection is ready for
    // the next command.
    const Result done(PQgetResult(connection));
    while (PGresult *more = PQgetResult(connection))
        PQclear(more);
    if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
        error = QString::fromUtf8(PQresultErrorMessage(done.get())).trimmed();
        return false;
    }
    return true;
}

// No index is needed because it is dropped after commit. Staged rows last only until the
// transaction ends, since the table deletes its rows on commit and rolled-back rows vanish anyway.
bool PostgresqlStore::add_players(const std::vector<Submission> &players, qint64 now_ms)
{
    // Copied into a staging table, then the players that are really new join
    // the table in one statement. Every index then builds anew (one mark in
    // the log) rather than replaying a change per player.
    if (!begin_writing(false))
        return false;
    // DISTINCT ON keeps one staged row per player, and ON CONFLICT DO NOTHING leaves existing
    // players untouched. The count that insert_staged returns is not read. The mark row gets the
    // next sequence and becomes pruned_through, and every change up to it is deleted.
    if (!copy_players(players) || !run("insert_staged", {number(now_ms)}) ||
        !run_simple("WITH mark AS (INSERT INTO place_changes (rating, location_key, old_best,"
                    " new_best) VALUES ('m', '', 0, 0) RETURNING seq)"
                    " UPDATE place_log SET pruned_through = (SELECT seq FROM mark)") ||
        !run_simple("DELETE FROM place_changes"
                    " WHERE seq <= (SELECT pruned_through FROM place_log)")) {
        roll_back();
        return false;
    }
    if (!commit())
        return false;
    // The next writer or reader that needs places then reads the index afresh from the table.
    place_log.forget();
    return true;
}

// Pages by key: parameters are $1 rating letter, $2 best, $3 best time, $4 player id, $5 limit,
// and $6 the location key for local pages. Without a key, best is the largest 32-bit value, so the
// page starts at the top.
bool PostgresqlStore::list_players(Rating rating, const QString &location_key,
                                   const std::optional<ListingKey> &key, ListingDirection direction,
                                   int limit, Listing &listing)
{
    listing = Listing();
    if (!usable())
        return false;
    // An empty location key means the world listing.
    const bool local = !location_key.isEmpty();
    const bool after = direction == ListingDirection::after;
    // No key: from the top, after a best that no player reaches.
    std::vector<QByteArray> parameters{
        text(rating_letter(rating)),
        number(key ? qint64(key->best) : std::numeric_limits<qint32>::max()),
        number(key ? key->best_at : 0), number(key ? key->player_id : 0), number(limit)};
    if (local)
        parameters.push_back(text(location_key));
    const char *name = after ? (local ? "list_after_local" : "list_after_world")
                             : (local ? "list_before_local" : "list_before_world");
    const Result rows = run(name, parameters);
    if (!rows)
        return false;
    for (int i = 0; i < PQntuples(rows.get()); ++i)
        listing.rows.push_back(rows::player_record(ResultRow{rows.get(), i}));
    // Pages before a key are read in reverse and turned around, so every page is in the same
    // order.
    if (!after)
        std::reverse(listing.rows.begin(), listing.rows.end());
    // An empty page keeps the zero counts from Listing().
    if (listing.rows.empty())
        return true;
    const ListingKey first = listing.rows.front().key();
    std::vector<QByteArray> ahead{text(rating_letter(rating)), number(first.best),
                                  number(first.best_at), number(first.player_id)};
    if (local)
        ahead.push_back(text(location_key));
    // Counts relative to the page's first row: column 0 is players ahead of it, column 1 players
    // above it.
    const Result counted = run(local ? "count_ahead_local" : "count_ahead_world", ahead);
    if (!counted)
        return false;
    listing.ahead_of_first = std::atoll(PQgetvalue(counted.get(), 0, 0));
    listing.above_first = std::atoll(PQgetvalue(counted.get(), 0, 1));
    return true;
}

// Not finding the player still returns true with found empty; false means only that the database
// failed.
bool PostgresqlStore::find_player_by_id(qint64 player_id, std::optional<PlayerRecord> &found)
{
    found.reset();
    if (!usable())
        return false;
    const Result rows = run("player_by_id", {number(player_id)});
    if (!rows)
        return false;
    if (PQntuples(rows.get()) > 0)
        found = rows::player_record(ResultRow{rows.get(), 0});
    return true;
}

// The women's rating fills women and any other rating fills men. A rating absent from the result
// keeps the count 0 from PlayerCounts().
bool PostgresqlStore::count_players(PlayerCounts &counts)
{
    counts = PlayerCounts();
    if (!usable())
        return false;
    const Result rows = run("players_per_rating");
    if (!rows)
        return false;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
        const qint64 count = std::atoll(PQgetvalue(rows.get(), i, 1));
        (rows::rating(ResultRow{rows.get(), i}, 0) == Rating::women ? counts.women : counts.men) =
            count;
    }
    return true;
}

// usable trusts libpq's last known status, so the ping is what actually reaches the server.
bool PostgresqlStore::answers()
{
    return usable() && run("ping") != nullptr;
}

// The parameters are: the rating letter or an empty string when no rating is given, the name key,
// "1" or "0" for whether a location key is given, that key or an empty string, and the limit.
bool PostgresqlStore::find_players(const PlayerFilter &filter, int limit,
                                   std::vector<PlayerEntry> &players)
{
    players.clear();
    if (!usable())
        return false;
    const Result found =
        run("find_players", {filter.rating ? text(rating_letter(*filter.rating)) : QByteArray(""),
                             text(filter.name_key), filter.location_key ? "1" : "0",
                             text(filter.location_key.value_or(QString())), number(limit)});
    if (!found)
        return false;
    for (int row = 0; row < PQntuples(found.get()); ++row)
        players.push_back(rows::player_entry(ResultRow{found.get(), row}));
    return true;
}

// Runs inside a writer's transaction opened by its callers. An absent player is no failure:
// removed stays false and the call returns true.
bool PostgresqlStore::take_away(const QByteArray &rating, const QByteArray &name_key,
                                const QByteArray &location_key, bool &removed)
{
    removed = false;
    const Result found = run("find_player", {rating, name_key, location_key});
    if (!found)
        return false;
    if (PQntuples(found.get()) == 0)
        return true;
    const QByteArray id = PQgetvalue(found.get(), 0, 0);
    const int best = std::atoi(PQgetvalue(found.get(), 0, 1));
    // insert_change runs only when the deletion succeeded. The change goes from the player's best
    // to 0, and its sequence comes back in column 0.
    const Result logged = run("delete_player", {id})
                              ? run("insert_change", {rating, location_key, number(best), "0"})
                              : nullptr;
    if (!logged)
        return false;
    place_log.logged(std::atoll(PQgetvalue(logged.get(), 0, 0)));
    // An unrecognised rating letter falls back to men.
    place_log.move(rating_from_letter(QString::fromUtf8(rating)).value_or(Rating::men),
                   QString::fromUtf8(location_key), best, 0);
    removed = true;
    return true;
}

// The deletion and its change-log line commit together or not at all.
bool PostgresqlStore::remove_player(Rating rating, const QString &name_key,
                                    const QString &location_key, bool &removed)
{
    if (!begin_writing(false))
        return false;
    if (!take_away(text(rating_letter(rating)), text(name_key), text(location_key), removed)) {
        roll_back();
        return false;
    }
    return commit();
}

// The ban and the removal share one transaction, so a ban never commits without the player's row
// being taken away. removed tells whether a row existed.
bool PostgresqlStore::ban_player(const Submission &who, qint64 now_ms, bool &removed)
{
    if (!begin_writing(false))
        return false;
    const QByteArray rating = text(rating_letter(who.rating));
    if (!run("insert_ban", {rating, text(who.name_key), text(who.location_key), text(who.name),
                            text(who.location), number(now_ms)}) ||
        !take_away(rating, text(who.name_key), text(who.location_key), removed)) {
        roll_back();
        return false;
    }
    return commit();
}

// PQcmdTuples gives the count of deleted rows as text; above zero means a ban existed. The
// transaction commits even when none was deleted.
bool PostgresqlStore::unban_player(Rating rating, const QString &name_key,
                                   const QString &location_key, bool &was_banned)
{
    if (!begin_writing(false))
        return false;
    const Result deleted =
        run("delete_ban", {text(rating_letter(rating)), text(name_key), text(location_key)});
    if (!deleted) {
        roll_back();
        return false;
    }
    was_banned = std::atoi(PQcmdTuples(deleted.get())) > 0;
    return commit();
}

// One ban entry per row, in the order the query returns them.
bool PostgresqlStore::find_bans(std::vector<PlayerEntry> &bans)
{
    bans.clear();
    if (!usable())
        return false;
    const Result found = run("find_bans");
    if (!found)
        return false;
    for (int row = 0; row < PQntuples(found.get()); ++row)
        bans.push_back(rows::ban_entry(ResultRow{found.get(), row}));
    return true;
}
