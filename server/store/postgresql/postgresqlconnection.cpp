// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "store/postgresql/postgresqlconnection.h"

#include "store/placelog.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

namespace {

// The advisory lock that write transactions and migrations take in turn;
// "QBRT" in ASCII, so that it is recognisable in pg_locks.
constexpr const char *writer_lock = "SELECT pg_advisory_xact_lock(1363235412)";

// Whole numbers go to libpq as decimal text, since every parameter is sent in text format.
QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// UTF-8 matches the client encoding that connect() sets.
QByteArray text(const QString &value)
{
    return value.toUtf8();
}

// A parameter in libpq's text format.
QByteArray parameter(const QVariant &value)
{
    // Every value goes as its string form; an empty QByteArray still yields a pointer to an empty
    // string, so a null QString arrives as empty text, not as SQL NULL.
    return value.toString().toUtf8();
}

// One field of COPY's text format: backslash, tab, newline and carriage
// return escaped.
void append_copy_field(QByteArray &line, const QByteArray &field)
{
    // Without this, a tab inside a name would split the line into an extra column; "a<tab>b" is
    // sent as a, backslash, t, b.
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

// One row of a result.
class ResultRow : public Row
{
public:
    // Only points into the PGresult, so a row is valid only for the duration of the callback it is
    // handed to.
    ResultRow(const PGresult *result, int row) : result(result), row(row) {}
    QString text(int column) const override
    {
        return QString::fromUtf8(PQgetvalue(result, row, column));
    }
    // A null field reads as an empty string, so it gives 0 here.
    qint64 number(int column) const override { return std::atoll(PQgetvalue(result, row, column)); }
    bool is_null(int column) const override { return PQgetisnull(result, row, column) != 0; }

private:
    const PGresult *result;
    int row;
};

struct Statement
{
    const char *name;
    const char *sql;
};

// The write path's own statements, beside the store's.
const Statement own_statements[] = {
    // By who the player is, not by id: a player new in this batch has no
    // id yet when these are sent.
    {"count_submission", "UPDATE players SET name = $1, location = $2,"
                         " submissions = submissions + 1"
                         " WHERE rating = $3 AND name_key = $4 AND location_key = $5"
                         " RETURNING id"},
    // A submission's statements: who the player is and whether they are
    // banned in one (find_standing, prepared with the rest); the row and,
    // when the best rose, its line in the change log in one (1 rating, 3
    // location key, 6 or 1 the new best, 8 the old).
    {"insert_player_logged",
     "WITH added AS (INSERT INTO players (rating, name_key, location_key, name, location,"
     " best, best_at, submissions) VALUES ($1, $2, $3, $4, $5, $6, $7, 1) RETURNING id),"
     " logged AS (INSERT INTO place_changes (rating, location_key, old_best, new_best,"
     " player_id, best_at) SELECT $1, $3, 0, $6, added.id, $7 FROM added RETURNING seq)"
     " SELECT added.id, logged.seq FROM added, logged"},
    {"raise_best_logged",
     "WITH raised AS (UPDATE players SET best = $1, best_at = $2, name = $3, location = $4,"
     " submissions = submissions + 1"
     " WHERE rating = $5 AND name_key = $6 AND location_key = $7 RETURNING id),"
     " logged AS (INSERT INTO place_changes (rating, location_key, old_best, new_best,"
     " player_id, best_at) SELECT $5, $7, $8, $1, raised.id, $2 FROM raised RETURNING seq)"
     " SELECT raised.id, logged.seq FROM raised, logged"},
};

} // namespace

// Lets Result, a unique_ptr, free each PGresult with PQclear when it goes out of scope.
void PostgresqlConnection::ResultDeleter::operator()(PGresult *result) const
{
    PQclear(result);
}

PostgresqlConnection::PostgresqlConnection(const QString &url) : url(url.toUtf8())
{}

PostgresqlConnection::~PostgresqlConnection()
{
    if (connection)
        PQfinish(connection);
}

// On failure the half-made object is dropped and its error message is handed back through error.
std::unique_ptr<PostgresqlConnection> PostgresqlConnection::open(const QString &url, QString *error)
{
    std::unique_ptr<PostgresqlConnection> opened(new PostgresqlConnection(url));
    if (!opened->connect()) {
        *error = opened->error;
        return nullptr;
    }
    return opened;
}

// Finishes any earlier handle first, so it also serves for reconnecting; PQconnectdb returns a
// handle even on failure, which is why its status is checked.
bool PostgresqlConnection::connect()
{
    if (connection)
        PQfinish(connection);
    // libpq reads the password from PGPASSFILE, ~/.pgpass or the URI's passfile.
    connection = PQconnectdb(url.constData());
    if (PQstatus(connection) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        return false;
    }
    // Without this, text() and fromUtf8 would not match what the server sends and expects.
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
        // Runs the setup commands in order and stops at the first one that fails, with error
        // already set by checked().
        if (!run_simple(setup))
            return false;
    }
    return true;
}

// After the connection broke (the database restarted, say), a new one with
// its statements prepared again.
bool PostgresqlConnection::usable()
{
    // Prepared statements and the temp table belong to the session, so a new connection needs both
    // again: connect() makes the table, prepare_all() the statements.
    if (PQstatus(connection) == CONNECTION_OK)
        return true;
    return connect() && prepare_all();
}

// Hands the result back only for a command or row result; any other status becomes null with error
// set, and when the result carries no message, as when there is none at all, the connection's
// message is used instead.
PostgresqlConnection::Result PostgresqlConnection::checked(Result result)
{
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    error = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
    if (error.isEmpty())
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    return nullptr;
}

// PQexec accepts several statements separated by semicolons, which begin_writing relies on.
PostgresqlConnection::Result PostgresqlConnection::run_simple(const QByteArray &sql)
{
    return checked(Result(PQexec(connection, sql.constData())));
}

// The pointer array points into parameters, so it is only valid during this call; null lengths and
// formats mean text parameters, and 0 asks for text results.
PostgresqlConnection::Result
PostgresqlConnection::run_named(const char *name, const std::vector<QByteArray> &parameters)
{
    std::vector<const char *> values;
    values.reserve(parameters.size());
    for (const QByteArray &value : parameters)
        values.push_back(value.constData());
    return checked(Result(PQexecPrepared(connection, name, static_cast<int>(values.size()),
                                         values.data(), nullptr, nullptr, 0)));
}

// Statement i is named "s" followed by i, and its text is kept so that prepare_all() can prepare
// it again after a reconnect.
bool PostgresqlConnection::prepare(const std::vector<QString> &statements)
{
    shared.clear();
    shared_names.clear();
    for (std::size_t i = 0; i < statements.size(); ++i) {
        shared.push_back(statements[i].toUtf8());
        shared_names.push_back("s" + number(qint64(i)));
    }
    return prepare_all();
}

// Prepares the write path's own statements, then find_standing, then the store's; the first
// failure stops it, with the statement's name in the error.
bool PostgresqlConnection::prepare_all()
{
    const auto prepare_one = [this](const char *name, const char *sql) {
        const Result result(PQprepare(connection, name, sql, 0, nullptr));
        if (PQresultStatus(result.get()) == PGRES_COMMAND_OK)
            return true;
        error = QStringLiteral("%1: %2").arg(
            QString::fromLatin1(name),
            QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed());
        return false;
    };
    for (const Statement &statement : own_statements) {
        if (!prepare_one(statement.name, statement.sql))
            return false;
    }
    // find_standing takes its SQL from the PostgreSQL dialect of the shared schema, but is
    // prepared under a name of its own.
    const QByteArray find_standing = text(schema::statements(schema::postgresql).find_standing);
    if (!prepare_one("find_standing", find_standing.constData()))
        return false;
    for (std::size_t i = 0; i < shared.size(); ++i) {
        if (!prepare_one(shared_names[i].constData(), shared[i].constData()))
            return false;
    }
    return true;
}

// A null result is a failure whose error checked() has already set; each is optional, so a
// statement whose rows nobody needs is simply run.
bool PostgresqlConnection::read_rows(const Result &result, const EachRow &each)
{
    if (!result)
        return false;
    if (each) {
        for (int row = 0; row < PQntuples(result.get()); ++row)
            each(ResultRow(result.get(), row));
    }
    return true;
}

// at() throws for an index that prepare() was never given.
bool PostgresqlConnection::run(std::size_t statement, const Values &values, const EachRow &each)
{
    std::vector<QByteArray> parameters;
    parameters.reserve(values.size());
    for (const QVariant &value : values)
        parameters.push_back(parameter(value));
    return read_rows(run_named(shared_names.at(statement).constData(), parameters), each);
}

bool PostgresqlConnection::run_sql(const QString &sql, const EachRow &each)
{
    return read_rows(run_simple(text(sql)), each);
}

// A cursor lives only inside a transaction, hence the rule that this runs only inside one; each
// chunk is freed before the next is fetched.
bool PostgresqlConnection::run_large(const QString &sql, const EachRow &each)
{
    // A cursor keeps the client's memory to one chunk of rows.
    if (!run_simple("DECLARE large_result NO SCROLL CURSOR FOR " + text(sql)))
        return false;
    for (;;) {
        const Result chunk = run_simple("FETCH 65536 FROM large_result");
        if (!chunk)
            return false;
        const int count = PQntuples(chunk.get());
        for (int row = 0; row < count; ++row)
            each(ResultRow(chunk.get(), row));
        // An empty fetch means the cursor is spent; the rows of every full chunk were handed on
        // first.
        if (count == 0)
            break;
    }
    return run_simple("CLOSE large_result") != nullptr;
}

// The advisory lock is transaction-scoped, so it is released at commit or rollback and writers
// take turns; if the lock fails after BEGIN has run, the failed transaction is rolled back here.
bool PostgresqlConnection::begin_writing()
{
    // Both in one round trip.
    if (run_simple(QByteArray("BEGIN; ") + writer_lock))
        return true;
    roll_back();
    return false;
}

// Repeatable read gives every statement of the transaction the same snapshot.
bool PostgresqlConnection::begin_reading()
{
    return run_simple("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") != nullptr;
}

bool PostgresqlConnection::commit()
{
    return run_simple("COMMIT") != nullptr;
}

// Does nothing on a broken connection or outside a transaction; the result of ROLLBACK is
// discarded, and error is restored so the cause of the failure survives.
void PostgresqlConnection::roll_back()
{
    if (PQstatus(connection) != CONNECTION_OK || PQtransactionStatus(connection) == PQTRANS_IDLE)
        return;
    const QString why = error;
    Result(PQexec(connection, "ROLLBACK"));
    error = why;
}

// Creating the table when it is absent lets a fresh database read as version 0 through coalesce.
bool PostgresqlConnection::schema_version(int &version)
{
    if (!run_simple("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)"))
        return false;
    const Result found = run_simple("SELECT coalesce(max(version), 0) FROM schema_version");
    if (!found)
        return false;
    version = std::atoi(PQgetvalue(found.get(), 0, 0));
    return true;
}

// Clears the table first, so it holds only one row.
bool PostgresqlConnection::set_schema_version(int version)
{
    // The version is our own constant, not input.
    return run_simple("DELETE FROM schema_version") &&
           run_simple("INSERT INTO schema_version (version) VALUES (" + number(version) + ")");
}

// After a failed batch, each submission is tried on its own only while the connection is alive; a
// broken one answers false.
bool PostgresqlConnection::retries_alone()
{
    return PQstatus(connection) == CONNECTION_OK;
}

// Each statement queued is counted in sent, so that sync() knows how many results to collect; it
// is flushed at once because the connection is non-blocking.
bool PostgresqlConnection::send(const char *name, const std::vector<QByteArray> &parameters)
{
    std::vector<const char *> values;
    values.reserve(parameters.size());
    for (const QByteArray &parameter : parameters)
        values.push_back(parameter.constData());
    if (PQsendQueryPrepared(connection, name, static_cast<int>(values.size()), values.data(),
                            nullptr, nullptr, 0) == 1) {
        ++sent;
        return flush();
    }
    error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    return false;
}

// PQflush returns 1 while data is still queued; waiting for the socket to be readable as well as
// writable, and consuming input when it is, keeps the server from stalling on replies that are not
// being read while the client waits to send.
bool PostgresqlConnection::flush()
{
    for (;;) {
        const int left = PQflush(connection);
        if (left == 0)
            return true;
        pollfd socket{PQsocket(connection), short(POLLIN | POLLOUT), 0};
        if (left < 0 || poll(&socket, 1, -1) < 0 ||
            ((socket.revents & POLLIN) && PQconsumeInput(connection) != 1)) {
            error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
            return false;
        }
    }
}

// Collects one result per statement sent, in order; after the first failure it keeps draining,
// since the pipeline's later statements are aborted, and error keeps the first message.
bool PostgresqlConnection::sync(std::vector<Result> &results)
{
    results.clear();
    if (PQpipelineSync(connection) != 1 || !flush()) {
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        return false;
    }
    bool ok = true;
    // Counting sent down to zero leaves it ready for the next round of sends.
    for (; sent > 0; --sent) {
        Result result(PQgetResult(connection));
        if (!result) {
            error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
            return false;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        if (ok && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            error = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
            ok = false;
        }
        results.push_back(std::move(result));
        // Each statement's results end with a null.
        while (PGresult *more = PQgetResult(connection))
            PQclear(more);
    }
    // The sync point must come last; anything else means results and statements no longer line up.
    const Result synced(PQgetResult(connection));
    if (PQresultStatus(synced.get()) != PGRES_PIPELINE_SYNC) {
        error = QStringLiteral("lost step with the database in a pipeline");
        return false;
    }
    return ok;
}

// Two round trips whatever the batch's size: every look-up, then every write, each ended by one
// sync.
bool PostgresqlConnection::store_batch(const std::vector<Submission> &submissions, qint64 now_ms,
                                       PlaceLog &place_log, std::vector<Standing> &standings)
{
    // Identifies a player by rating, name key and location key, the same columns the statements
    // match on; operator< lets it key the map and the set.
    struct Row
    {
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
    std::set<Row> banned;
    std::vector<Result> results;
    {
        // One look-up per submission, duplicates included, so results[i] belongs to rows[i].
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!send("find_standing", {rows[i].rating, rows[i].name_key, rows[i].location_key}))
                return false;
        }
        if (!sync(results))
            return false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            PGresult *found = results[i].get();
            // Reads row 0 of every result, so find_standing must return one row even for an
            // unknown player: column 0 null when unknown, column 1 the best, column 2 "t" when
            // banned, booleans being t or f in text format.
            if (!PQgetisnull(found, 0, 0))
                bests[rows[i]] = std::atoi(PQgetvalue(found, 0, 1));
            if (PQgetvalue(found, 0, 2)[0] == 't')
                banned.insert(rows[i]);
        }
    }

    // Then, in order, each submission's write (with its change-log line when
    // the best rose), its move in the index and its places from it.
    {
        // One entry per submission, banned ones included, so moved[i] lines up with rows[i].
        std::vector<bool> moved;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Submission &s = submissions[i];
            const Row &row = rows[i];
            Standing &standing = standings[i];
            standing = Standing();
            standing.rating = s.rating;
            if (banned.count(row) > 0) {
                // Nothing of a banned player's is stored.
                standing.banned = true;
                moved.push_back(false);
                continue;
            }
            // bests is updated after each submission, so a repeat in the same batch sees it; a new
            // player submitting 10 and then 15 is inserted with 10, and the second submission is
            // weighed against 10, not 0.
            const auto known = bests.find(row);
            const int old_best = known == bests.end() ? 0 : known->second;
            const KeptBest kept = keep_best(old_best, s.value);
            bool sent_ok;
            if (known == bests.end()) {
                sent_ok = send("insert_player_logged",
                               {row.rating, row.name_key, row.location_key, text(s.name),
                                text(s.location), number(s.value), number(now_ms)});
            } else if (kept.improved) {
                // Parameters follow the statement's $1 to $8: new best, time, name, location, the
                // three keys, then the old best for the log line.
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
            bests[row] = kept.best;
            moved.push_back(kept.improved);
            // Counted in the index before the places are read, so this submission and the later
            // ones of the batch see the new best before anything is committed.
            if (kept.improved)
                place_log.move(s.rating, s.location_key, old_best, kept.best);
            standing.world_place = place_log.world_place(s.rating, kept.best);
            standing.local_place = place_log.local_place(s.rating, s.location_key, kept.best);
        }
        if (!sync(results))
            return false;
        // Banned submissions sent no write, so at steps only over the ones that did.
        std::size_t at = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Standing &standing = standings[i];
            if (standing.banned)
                continue;
            PGresult *written = results[at++].get();
            // All three write statements return the player's id in column 0.
            standing.player_id = std::atoll(PQgetvalue(written, 0, 0));
            // Only a raised best produced a log line whose number, in column 1, moves the pending
            // mark forward.
            if (moved[i])
                place_log.logged(std::atoll(PQgetvalue(written, 0, 1)));
        }
    }
    return true;
}

// Pipeline mode sends statements without waiting for each reply; non-blocking mode lets flush()
// read replies while it sends.
bool PostgresqlConnection::write_batch(const std::vector<Submission> &submissions, qint64 now_ms,
                                       PlaceLog &place_log, std::vector<Standing> &standings)
{
    // The batch's statements go out in one pipeline: the look-ups, one sync,
    // then the writes, another, whatever the batch's size.
    if (PQenterPipelineMode(connection) != 1 || PQsetnonblocking(connection, 1) != 0) {
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        PQexitPipelineMode(connection);
        return false;
    }
    sent = 0;
    bool stored = store_batch(submissions, now_ms, place_log, standings);
    // PQexitPipelineMode fails while results are pending, so a batch that failed after sending is
    // drained first, keeping its own error.
    if (!stored && sent > 0) {
        std::vector<Result> ignored;
        const QString why = error;
        sync(ignored);
        error = why;
    }
    // A failure here turns even a stored batch into a failure, with error set only if none was
    // already reported.
    if (PQsetnonblocking(connection, 0) != 0 || PQexitPipelineMode(connection) != 1) {
        if (stored)
            error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        stored = false;
    }
    return stored;
}

// ON COMMIT DELETE ROWS empties the table at each commit, and the DELETE also clears rows left
// inside the transaction under way.
bool PostgresqlConnection::stage_players(const std::vector<Submission> &players)
{
    if (!run_simple("DELETE FROM staged_players"))
        return false;
    const Result started(PQexec(connection, "COPY staged_players (rating, name_key, location_key,"
                                            " name, location, best) FROM STDIN"));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN) {
        error = QString::fromUtf8(PQresultErrorMessage(started.get())).trimmed();
        return false;
    }
    QByteArray chunk;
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
        // The best ends the line as a plain number, needing no escaping; rating_letter's output is
        // added unescaped as well.
        chunk += '\t' + number(player.value) + '\n';
        // Sends data to the server once the buffer passes 1048576 bytes, so memory stays bounded
        // however many players there are.
        if (chunk.size() > (1 << 20) && !flush())
            return false;
    }
    // A null message to PQputCopyEnd ends the copy normally rather than aborting it.
    if ((!chunk.isEmpty() && !flush()) || PQputCopyEnd(connection, nullptr) != 1) {
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        return false;
    }
    // The command's result comes first; any results after it are freed so the connection is idle
    // for the next statement.
    const Result done(PQgetResult(connection));
    while (PGresult *more = PQgetResult(connection))
        PQclear(more);
    if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
        error = QString::fromUtf8(PQresultErrorMessage(done.get())).trimmed();
        return false;
    }
    return true;
}
