// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "rating/player.h"
#include "store/placelog.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the stores have to say: database errors that cost a submission, in
// the server's log.
Q_DECLARE_LOGGING_CATEGORY(store_log)

class Connection;
class Row;
class SharedOrder;

// Where the players are kept: the same tables and the same work on SQLite
// and PostgreSQL, over a connection to either (connection.h). One object
// serves one thread: the thread that opened it. Every method reports failure
// by returning false (or nothing), with last_error() saying why; a failed
// call has changed nothing.
class Store
{
public:
    // Over an open connection: brings the schema up to date and prepares the
    // statements; nothing, with the reason, when it cannot.
    static std::unique_ptr<Store> over(std::unique_ptr<Connection> connection, QString *error);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Stores the submissions in this order in one transaction that is on disk
    // when the call returns true: a new player starts with the value, a known
    // one keeps the higher of the value and the best so far, and each counts
    // one more submission. standings[i] is where submissions[i]'s player stood
    // right after it was stored, in the same transaction; its player_id is 0
    // when that one submission could not be stored (the others still are).
    bool submit(const std::vector<Submission> &submissions, qint64 now_ms,
                std::vector<Standing> &standings);

    // World and local place of a best value in a rating, as the committed
    // players give them; local 0 when location_key is empty.
    bool places(Rating rating, int best, const QString &location_key, int &world_place,
                int &local_place);

    // Builds what places() and submit() answer from now, rather than at the
    // first of them; a server's writer calls it at start.
    bool prepare_places();

    // Adds players that are not there yet, without places, in one transaction.
    bool add_players(const std::vector<Submission> &players, qint64 now_ms);

    // The listings below come from the rating order in memory (order shared
    // with the server's other readers), brought up to date from the change
    // log before each; a store that shares none builds its own at the first.
    void share_order(std::shared_ptr<SharedOrder> order);
    // Builds the order (or brings it up to date) now, rather than at the
    // first listing; a server's readers call it at start.
    bool prepare_order();

    // Up to limit players of a rating in rating order (best first, then the
    // earlier best, then the lower id), after or before key, from the top when
    // key is empty; only those of location_key unless it is empty. rows come
    // in rating order, with place 0; the Listing also says how many players
    // come before its first row and how many have a strictly higher best.
    bool list_players(Rating rating, const QString &location_key,
                      const std::optional<ListingKey> &key, ListingDirection direction, int limit,
                      Listing &listing);

    // One player by id as the order lists them; nothing in found when there
    // is none.
    bool find_player_by_id(qint64 player_id, std::optional<PlayerRecord> &found);

    // How many players each rating holds.
    bool count_players(PlayerCounts &counts);

    // The operator's tools. Each runs in a write transaction of its own, so
    // that it is safe while servers write to the same database.
    // Players that match, best first, at most limit of them.
    bool find_players(const PlayerFilter &filter, int limit, std::vector<PlayerEntry> &players);
    // Takes a player away, their places with them; removed says whether
    // there was one.
    bool remove_player(Rating rating, const QString &name_key, const QString &location_key,
                       bool &removed);
    // Bans a player (name and location as shown, for the listing): their
    // later submissions are not stored, and the player is taken away.
    bool ban_player(const Submission &who, qint64 now_ms, bool &removed);
    // Lifts a ban; was_banned says whether there was one.
    bool unban_player(Rating rating, const QString &name_key, const QString &location_key,
                      bool &was_banned);
    // The bans, as banned (best and id 0).
    bool find_bans(std::vector<PlayerEntry> &bans);

    // Whether the database needs checkpoint() called now and then, and the
    // checkpoint itself: what the write-ahead log holds copied into the
    // database file while writers and readers go on, so that no commit does
    // it (SQLite; PostgreSQL checkpoints on its own).
    bool needs_checkpoints() const;
    bool checkpoint();

    // True while the database answers a query.
    bool answers();

    QString last_error() const { return error; }

private:
    explicit Store(std::unique_ptr<Connection> connection);
    bool migrate();
    bool prepare_statements();
    // A write transaction with the index caught up to every change committed
    // before it (built first when need_index).
    bool begin_writing(bool need_index);
    bool commit();
    void roll_back();
    // One transaction for all the submissions.
    bool write_together(const std::vector<Submission> &submissions, qint64 now_ms,
                        std::vector<Standing> &standings);
    // Applies the changes committed since the index was last brought up to
    // date, or builds it when it has none or fell behind the pruned log.
    bool catch_up(bool need_index);
    bool load_index();
    // The same for the rating order, with its mutex held.
    bool catch_up_order(SharedOrder &shared);
    bool load_order(SharedOrder &shared);
    // Reads every player in one snapshot, with the last change of the log
    // that they include.
    bool read_players(const QString &columns, const std::function<void(const Row &)> &each,
                      qint64 &last_change);
    SharedOrder &listing_order();
    // The players of keys, read from the database, in the same order, with
    // best and its time as the keys say; those gone since are left out.
    bool fill_rows(const std::vector<ListingKey> &keys, std::vector<PlayerRecord> &rows);
    bool prune_log();
    // Inside a write transaction: deletes the player and logs the move.
    bool take_away(Rating rating, const QString &name_key, const QString &location_key,
                   bool &removed);
    // Takes the connection's reason as the store's; false.
    bool failed();

    std::unique_ptr<Connection> connection;
    QString error;
    PlaceLog place_log;
    std::shared_ptr<SharedOrder> order;
    bool writing = false;
};

// Opens the store that a database URL names ("sqlite:/path/to/file.db",
// "postgresql://user@host/dbname"), bringing its schema up to date. Nothing
// and a reason when it cannot.
std::unique_ptr<Store> open_store(const QString &url, QString *error);

// Writes a consistent copy of the database a URL names to file, safe while
// servers write to it: SQLite's online backup, checked, then moved into place
// so that file is never half written. PostgreSQL's are made with pg_dump;
// for it the reason says so.
bool back_up_database(const QString &url, const QString &file, QString *error);

// The URL as it may be shown in a log: a password in it replaced by "***".
QString redacted_database_url(const QString &url);
