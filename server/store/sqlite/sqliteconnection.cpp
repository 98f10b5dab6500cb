// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "store/sqlite/sqliteconnection.h"

#include "store/placelog.h"
#include "store/store.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Qt binds a null QString as SQL NULL; an empty name or location is text.
QVariant bound(const QVariant &value)
{
    if (value.userType() == QMetaType::QString && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    return value;
}

QString next_connection_name()
{
    static std::atomic<int> count{0};
    return QStringLiteral("quiverbolt-rating-%1").arg(++count);
}

// The current row of a query.
class QueryRow : public Row
{
public:
    explicit QueryRow(const QSqlQuery &query) : query(query) {}
    QString text(int column) const override { return query.value(column).toString(); }
    qint64 number(int column) const override { return query.value(column).toLongLong(); }
    bool is_null(int column) const override { return query.isNull(column); }

private:
    const QSqlQuery &query;
};

const QString &parameter(std::size_t number)
{
    static const std::vector<QString> names = [] {
        std::vector<QString> all;
        for (int n = 0; n <= 8; ++n)
            all.push_back(schema::sqlite.parameter(n));
        return all;
    }();
    return names.at(number);
}

} // namespace

SqliteConnection::SqliteConnection(const QString &connection_name)
    : connection_name(connection_name)
{}

SqliteConnection::~SqliteConnection()
{
    statements.clear();
    for (QSqlQuery *query : {&mark_one, &keep_one, &undo_one, &find_standing, &insert_player,
                             &raise_best, &count_submission, &insert_change, &stage_player})
        *query = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_name);
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString &path, QString *error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        *error = QStringLiteral("Qt's SQLite driver is not installed (libqt5sql5-sqlite)");
        return nullptr;
    }
    // SQLite would open a file it cannot write read-only and fail only at the
    // first submission; the write-ahead log also needs the folder writable.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir()) {
        *error = path + QStringLiteral(": the folder %1 does not exist").arg(folder.filePath());
        return nullptr;
    }
    if (!folder.isWritable() || (file.exists() && !file.isWritable())) {
        *error = path + QStringLiteral(": cannot write the database there (read-only file "
                                       "system or no permission); the server needs to write "
                                       "the file and its folder");
        return nullptr;
    }
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(next_connection_name()));
    connection->db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection->connection_name);
    connection->db.setDatabaseName(path);
    // Moderation tools may write beside the server: wait for them, not fail.
    connection->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!connection->db.open()) {
        *error = connection->db.lastError().text();
        return nullptr;
    }
    if (!connection->configure()) {
        *error = path + QStringLiteral(": ") + connection->error;
        return nullptr;
    }
    return connection;
}

bool SqliteConnection::configure()
{
    // A reply goes out only after its commit is on disk: the log is synced at
    // every commit, and readers never wait for the writer.
    QString mode;
    if (!run_sql(QStringLiteral("PRAGMA journal_mode=WAL"),
                 [&mode](const Row &row) { mode = row.text(0); }))
        return false;
    if (mode != QLatin1String("wal")) {
        error = QStringLiteral("cannot use write-ahead logging (journal mode %1)").arg(mode);
        return false;
    }
    // A million players make a file of some 150 MB: a larger page cache than
    // SQLite's 2 MB keeps the indexes that every submission walks in memory.
    // The log is copied into the file by a checkpoint of the server's own
    // (checkpoint()), beside the writer: a commit checkpoints only when that
    // fell far behind (some 400 MB of log), and the log's file is cut back to
    // 64 MB whenever it starts over.
    return run_sql(QStringLiteral("PRAGMA synchronous=FULL")) &&
           run_sql(QStringLiteral("PRAGMA cache_size=-65536")) &&
           run_sql(QStringLiteral("PRAGMA wal_autocheckpoint=100000")) &&
           run_sql(QStringLiteral("PRAGMA journal_size_limit=67108864"));
}

bool SqliteConnection::checkpoint()
{
    // PASSIVE: as much as can be copied without waiting for anyone.
    return run_sql(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), [](const Row &) {});
}

bool SqliteConnection::prepare_one(QSqlQuery &query, const QString &sql)
{
    query = QSqlQuery(db);
    query.setForwardOnly(true);
    if (query.prepare(sql))
        return true;
    error = query.lastError().text();
    return false;
}

bool SqliteConnection::prepare(const std::vector<QString> &all)
{
    statements.assign(all.size(), QSqlQuery());
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!prepare_one(statements[i], all[i]))
            return false;
    }
    return prepare_own();
}

bool SqliteConnection::prepare_own()
{
    // The players that stage_players brings in, before they join the table;
    // this connection's own, gone when it closes.
    if (!run_sql(QStringLiteral("CREATE TEMP TABLE staged_players (rating TEXT NOT NULL,"
                                " name_key TEXT NOT NULL, location_key TEXT NOT NULL,"
                                " name TEXT NOT NULL, location TEXT NOT NULL,"
                                " best INTEGER NOT NULL,"
                                " PRIMARY KEY (rating, name_key, location_key)) WITHOUT ROWID")))
        return false;
    const auto sql = [](const char *text) { return QString::fromLatin1(text); };
    const schema::Statements shared = schema::statements(schema::sqlite);
    return prepare_one(mark_one, sql("SAVEPOINT one")) &&
           prepare_one(keep_one, sql("RELEASE one")) &&
           prepare_one(undo_one, sql("ROLLBACK TO one")) &&
           prepare_one(find_standing, shared.find_standing) &&
           prepare_one(insert_player,
                       sql("INSERT INTO players (rating, name_key, location_key, name, location,"
                           " best, best_at, submissions) VALUES (:p1, :p2, :p3, :p4, :p5, :p6,"
                           " :p7, 1) RETURNING id")) &&
           prepare_one(raise_best,
                       sql("UPDATE players SET best = :p1, best_at = :p2, name = :p3,"
                           " location = :p4, submissions = submissions + 1 WHERE id = :p5")) &&
           prepare_one(count_submission, sql("UPDATE players SET name = :p1, location = :p2,"
                                             " submissions = submissions + 1 WHERE id = :p3")) &&
           prepare_one(insert_change, shared.insert_change) &&
           prepare_one(stage_player,
                       sql("INSERT OR IGNORE INTO temp.staged_players (rating, name_key,"
                           " location_key, name, location, best)"
                           " VALUES (:p1, :p2, :p3, :p4, :p5, :p6)"));
}

bool SqliteConnection::run_query(QSqlQuery &query, const Values &values, const EachRow &each)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        query.bindValue(parameter(i + 1), bound(values[i]));
    query.exec(); // a failure shows in lastError()
    const bool ok = read_rows(query, each);
    query.finish();
    return ok;
}

bool SqliteConnection::read_rows(QSqlQuery &query, const EachRow &each)
{
    if (each && query.isActive()) {
        const QueryRow row(query);
        while (query.next())
            each(row);
    }
    if (!query.lastError().isValid())
        return true;
    error = query.lastError().text();
    return false;
}

bool SqliteConnection::run(std::size_t statement, const Values &values, const EachRow &each)
{
    return run_query(statements.at(statement), values, each);
}

bool SqliteConnection::run_sql(const QString &sql, const EachRow &each)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(sql); // a failure shows in lastError()
    return read_rows(query, each);
}

bool SqliteConnection::run_large(const QString &sql, const EachRow &each)
{
    // SQLite steps through the rows as they are read.
    return run_sql(sql, each);
}

bool SqliteConnection::begin_writing()
{
    return run_sql(QStringLiteral("BEGIN IMMEDIATE"));
}

bool SqliteConnection::begin_reading()
{
    return run_sql(QStringLiteral("BEGIN"));
}

bool SqliteConnection::commit()
{
    return run_sql(QStringLiteral("COMMIT"));
}

void SqliteConnection::roll_back()
{
    const QString why = error;
    run_sql(QStringLiteral("ROLLBACK"));
    error = why;
}

void SqliteConnection::release_memory()
{
    run_sql(QStringLiteral("PRAGMA shrink_memory"));
}

bool SqliteConnection::schema_version(int &version)
{
    return run_sql(QStringLiteral("PRAGMA user_version"),
                   [&version](const Row &row) { version = int(row.number(0)); });
}

bool SqliteConnection::set_schema_version(int version)
{
    // Our own constant: PRAGMA takes no bound parameter.
    return run_sql(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqliteConnection::stage_players(const std::vector<Submission> &players)
{
    if (!run_sql(QStringLiteral("DELETE FROM temp.staged_players")))
        return false;
    for (const Submission &player : players) {
        if (!run_query(stage_player,
                       {rating_letter(player.rating), player.name_key, player.location_key,
                        player.name, player.location, player.value},
                       {}))
            return false;
    }
    return true;
}

bool SqliteConnection::store_one(const Submission &submission, qint64 now_ms, PlaceLog &place_log,
                                 Standing &standing)
{
    standing = Standing();
    standing.rating = submission.rating;

    // Who the player is, and whether they are banned, in one statement.
    bool known = false;
    int best_so_far = 0;
    if (!run_query(find_standing,
                   {rating_letter(submission.rating), submission.name_key, submission.location_key},
                   [&](const Row &row) {
                       known = !row.is_null(0);
                       if (known) {
                           standing.player_id = row.number(0);
                           best_so_far = int(row.number(1));
                       }
                       standing.banned = row.number(2) != 0;
                   }))
        return false;
    if (standing.banned)
        return true;

    const KeptBest kept = keep_best(best_so_far, submission.value);
    bool written = false;
    if (!known) {
        written = run_query(insert_player,
                            {rating_letter(submission.rating), submission.name_key,
                             submission.location_key, submission.name, submission.location,
                             submission.value, now_ms},
                            [&standing](const Row &row) { standing.player_id = row.number(0); });
    } else if (kept.improved) {
        written = run_query(
            raise_best,
            {submission.value, now_ms, submission.name, submission.location, standing.player_id},
            {});
    } else {
        written = run_query(count_submission,
                            {submission.name, submission.location, standing.player_id}, {});
    }
    if (!written)
        return false;
    if (kept.improved) {
        qint64 seq = 0;
        if (!run_query(
                insert_change,
                {rating_letter(submission.rating), submission.location_key, best_so_far, kept.best,
                 standing.player_id, now_ms},
                [&seq](const Row &row) { seq = row.number(0); }))
            return false;
        place_log.logged(seq);
        place_log.move(submission.rating, submission.location_key, best_so_far, kept.best);
    }
    standing.best = kept.best;
    standing.improved = kept.improved;
    standing.world_place = place_log.world_place(submission.rating, kept.best);
    standing.local_place =
        place_log.local_place(submission.rating, submission.location_key, kept.best);
    return true;
}

bool SqliteConnection::write_batch(const std::vector<Submission> &submissions, qint64 now_ms,
                                   PlaceLog &place_log, std::vector<Standing> &standings)
{
    for (std::size_t i = 0; i < submissions.size(); ++i) {
        // A submission that fails on its own takes only itself back.
        const PlaceLog::Mark mark = place_log.mark();
        if (!run_query(mark_one, {}, {}))
            return false;
        if (store_one(submissions[i], now_ms, place_log, standings[i])) {
            if (!run_query(keep_one, {}, {}))
                return false;
            continue;
        }
        qCWarning(store_log).noquote() << "database error:" << error;
        standings[i] = Standing();
        place_log.undo_to(mark);
        if (!run_query(undo_one, {}, {}) || !run_query(keep_one, {}, {}))
            return false;
    }
    return true;
}

namespace {

struct CloseDatabase
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using OpenFile = std::unique_ptr<sqlite3, CloseDatabase>;

// Opens a file with the C API (nothing of Qt's connections is shared with a
// backup); nothing, with the reason, when it cannot.
OpenFile open_file(const QString &path, int flags, QString *error)
{
    sqlite3 *db = nullptr;
    const int status = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    OpenFile connection(db);
    if (status != SQLITE_OK) {
        *error = path + QStringLiteral(": ") +
                 QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(status));
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return connection;
}

// The first column of a statement's first row, as text.
QString first_value(sqlite3 *db, const char *sql)
{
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

bool SqliteConnection::back_up(const QString &path, const QString &copy_path, QString *error)
{
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(copy_path).canonicalFilePath() &&
        QFileInfo::exists(copy_path)) {
        *error = QStringLiteral("the copy must go to another file than the database");
        return false;
    }
    // The database must exist: opening it must not make an empty one.
    const OpenFile source = open_file(path, SQLITE_OPEN_READWRITE, error);
    if (!source)
        return false;
    if (first_value(source.get(), "PRAGMA user_version").toInt() <= 0) {
        *error = path + QStringLiteral(": not a rating database");
        return false;
    }
    // Written beside the copy's place and moved there when it is whole.
    const QString partial = copy_path + QStringLiteral(".partial");
    QFile::remove(partial);
    bool ok = false;
    {
        const OpenFile copy = open_file(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
        if (!copy)
            return false;
        // All pages in one step: one read snapshot of the source, taken without
        // stopping its writers (write-ahead log), so the copy is consistent.
        sqlite3_backup *backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
        if (!backup) {
            *error = QString::fromUtf8(sqlite3_errmsg(copy.get()));
        } else {
            int status = sqlite3_backup_step(backup, -1);
            while (status == SQLITE_BUSY || status == SQLITE_LOCKED) {
                sqlite3_sleep(50);
                status = sqlite3_backup_step(backup, -1);
            }
            sqlite3_backup_finish(backup);
            if (status != SQLITE_DONE) {
                *error = QString::fromUtf8(sqlite3_errstr(status));
            } else {
                const QString check = first_value(copy.get(), "PRAGMA integrity_check");
                ok = check == QLatin1String("ok");
                if (!ok)
                    *error = QStringLiteral("the copy failed SQLite's integrity check: ") + check;
            }
        }
    }
    if (!ok) {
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
    const int folder = ::open(QFile::encodeName(QFileInfo(copy_path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}
