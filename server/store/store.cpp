// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "store/store.h"

#include "store/postgresql/postgresqlconnection.h"
#include "store/rows.h"
#include "store/sqlite/sqliteconnection.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(store_log, "quiverbolt.rating.store")

namespace {

// The statements the store prepares on every connection, by their place in
// the list that prepared_statements() makes.
namespace prepared {
enum Statement : std::size_t {
    find_player,
    changes_since,
    delete_player,
    find_players,
    insert_ban,
    delete_ban,
    find_bans,
    player_by_id,
    players_per_rating,
    list_after_world,
    list_after_local,
    list_before_world,
    list_before_local,
    count_ahead_world,
    count_ahead_local,
    insert_change,
    ping,
};
} // namespace prepared
using prepared::Statement;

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
        shared.player_by_id,
        shared.players_per_rating,
        schema::list_players(dialect, ListingDirection::after, false),
        schema::list_players(dialect, ListingDirection::after, true),
        schema::list_players(dialect, ListingDirection::before, false),
        schema::list_players(dialect, ListingDirection::before, true),
        schema::count_ahead(dialect, false),
        schema::count_ahead(dialect, true),
        shared.insert_change,
        // A table of ours, so that the answer comes from the database itself.
        QStringLiteral("SELECT count(*) FROM place_log"),
    };
}

} // namespace

Store::Store(std::unique_ptr<Connection> connection) : connection(std::move(connection))
{}

Store::~Store() = default;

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

bool Store::failed()
{
    error = connection->error;
    return false;
}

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
    if (current == schema::version)
        return connection->commit();
    const std::vector<QStringList> steps = schema::migrations(connection->dialect());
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

bool Store::load_index()
{
    // The players and the last change they include, from one snapshot; a
    // writer holds the writers' turn, which keeps them still anyway.
    const bool own_transaction = !writing;
    if (own_transaction && !connection->begin_reading())
        return failed();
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
    qint64 last_change = 0;
    if (!connection->run_sql(QStringLiteral("SELECT CASE WHEN pruned_through >"
                                            " (SELECT coalesce(max(seq), 0) FROM place_changes)"
                                            " THEN pruned_through ELSE"
                                            " (SELECT coalesce(max(seq), 0) FROM place_changes)"
                                            " END FROM place_log"),
                             [&last_change](const Row &row) { last_change = row.number(0); }))
        return done(false);
    PlaceIndex::Loader loader;
    if (!connection->run_large(QStringLiteral("SELECT rating, location_key, best FROM players"),
                               [&loader](const Row &row) {
                                   loader.add(rows::rating(row, 0), row.text(1),
                                              int(row.number(2)));
                               }))
        return done(false);
    place_log.load(loader.finish(), last_change);
    return done(true);
}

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
    place_log.forget();
    return true;
}

bool Store::list_players(Rating rating, const QString &location_key,
                         const std::optional<ListingKey> &key, ListingDirection direction,
                         int limit, Listing &listing)
{
    listing = Listing();
    if (!connection->usable())
        return failed();
    const bool local = !location_key.isEmpty();
    const bool after = direction == ListingDirection::after;
    // No key: from the top, after a best that no player reaches.
    Values values{rating_letter(rating),
                  key ? qint64(key->best) : qint64(std::numeric_limits<qint32>::max()),
                  key ? key->best_at : qint64(0), key ? key->player_id : qint64(0), limit};
    if (local)
        values.push_back(location_key);
    const Statement list =
        after ? (local ? prepared::list_after_local : prepared::list_after_world)
              : (local ? prepared::list_before_local : prepared::list_before_world);
    if (!connection->run(list, values, [&listing](const Row &row) {
            listing.rows.push_back(rows::player_record(row));
        }))
        return failed();
    if (!after)
        std::reverse(listing.rows.begin(), listing.rows.end());
    if (listing.rows.empty())
        return true;
    const ListingKey first = listing.rows.front().key();
    Values ahead{rating_letter(rating), first.best, first.best_at, first.player_id};
    if (local)
        ahead.push_back(location_key);
    if (!connection->run(local ? prepared::count_ahead_local : prepared::count_ahead_world, ahead,
                         [&listing](const Row &row) {
                             listing.ahead_of_first = row.number(0);
                             listing.above_first = row.number(1);
                         }))
        return failed();
    return true;
}

bool Store::find_player_by_id(qint64 player_id, std::optional<PlayerRecord> &found)
{
    found.reset();
    if (!connection->usable() ||
        !connection->run(prepared::player_by_id, {player_id},
                         [&found](const Row &row) { found = rows::player_record(row); }))
        return failed();
    return true;
}

bool Store::count_players(PlayerCounts &counts)
{
    counts = PlayerCounts();
    if (!connection->usable() ||
        !connection->run(prepared::players_per_rating, {}, [&counts](const Row &row) {
            (rows::rating(row, 0) == Rating::women ? counts.women : counts.men) = row.number(1);
        }))
        return failed();
    return true;
}

bool Store::needs_checkpoints() const
{
    return connection->needs_checkpoints();
}

bool Store::checkpoint()
{
    return connection->checkpoint() || failed();
}

bool Store::answers()
{
    return connection->usable() && connection->run(prepared::ping, {}, [](const Row &) {});
}

bool Store::find_players(const PlayerFilter &filter, int limit, std::vector<PlayerEntry> &players)
{
    players.clear();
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
                         {rating_letter(rating), location_key, found->second, 0},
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
        query.removeAllQueryItems(QStringLiteral("password"));
        query.addQueryItem(QStringLiteral("password"), QStringLiteral("***"));
        parsed.setQuery(query);
    }
    return parsed.toString();
}
