// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "store/placelog.h"
#include "store/schema.h"
#include "store/store.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

// Players in one SQLite file, through Qt SQL, in write-ahead-log mode with a
// sync to disk at every commit. Write transactions take the file's write
// lock at their start (BEGIN IMMEDIATE), so the change log's numbers follow
// the order of the commits.
class SqliteStore : public Store
{
public:
    // The schema version this program writes; a newer file is refused.
    static constexpr int schema_version = schema::version;

    static std::unique_ptr<Store> open(const QString &path, QString *error);
    ~SqliteStore() override;

    bool submit(const std::vector<Submission> &submissions, qint64 now_ms,
                std::vector<Standing> &standings) override;
    bool places(Rating rating, int best, const QString &location_key, int &world_place,
                int &local_place) override;
    bool prepare_places() override;
    bool add_players(const std::vector<Submission> &players, qint64 now_ms) override;
    bool list_players(Rating rating, const QString &location_key,
                      const std::optional<ListingKey> &key, ListingDirection direction, int limit,
                      Listing &listing) override;
    bool find_player_by_id(qint64 player_id, std::optional<PlayerRecord> &found) override;
    bool count_players(PlayerCounts &counts) override;
    bool find_players(const PlayerFilter &filter, int limit,
                      std::vector<PlayerEntry> &players) override;
    bool remove_player(Rating rating, const QString &name_key, const QString &location_key,
                       bool &removed) override;
    bool ban_player(const Submission &who, qint64 now_ms, bool &removed) override;
    bool unban_player(Rating rating, const QString &name_key, const QString &location_key,
                      bool &was_banned) override;
    bool find_bans(std::vector<PlayerEntry> &bans) override;
    bool answers() override;
    QString last_error() const override { return error; }

    // Copies the file at path to copy_path with SQLite's online backup, which
    // reads one snapshot while servers go on writing; the copy must pass
    // SQLite's integrity check before it takes copy_path's place.
    static bool back_up(const QString &path, const QString &copy_path, QString *error);

private:
    explicit SqliteStore(const QString &connection_name);
    bool configure();
    bool migrate();
    bool prepare_statements();
    bool prepare(QSqlQuery &query, const QString &sql);
    bool run(QSqlQuery &query);
    bool run(const QString &sql);
    // A write transaction with the index caught up to every change committed
    // before it (built first when need_index).
    bool begin_writing(bool need_index);
    bool commit();
    void roll_back();
    // Applies the changes committed since the index was last brought up to
    // date, or builds it when it has none or fell behind the pruned log.
    bool catch_up(bool need_index);
    bool load_index();
    bool log_move(Rating rating, const QString &location_key, int old_best, int new_best);
    bool prune_log();
    bool store_one(const Submission &submission, qint64 now_ms, Standing &standing);
    bool count_ahead(Rating rating, const QString &location_key, const ListingKey &first,
                     Listing &listing);
    // The operator's statements, rare enough to be prepared at each use (and
    // bound all the same).
    bool run_bound(QSqlQuery &query, const QString &sql, const QVariantList &values);
    // Inside a write transaction: deletes the player and logs the move.
    bool take_away(Rating rating, const QString &name_key, const QString &location_key,
                   bool &removed);

    QString connection_name;
    QSqlDatabase db;
    QString error;
    PlaceLog place_log;
    bool writing = false;

    // Prepared once, bound for every use.
    QSqlQuery begin;
    QSqlQuery commit_statement;
    QSqlQuery rollback;
    QSqlQuery mark_one;
    QSqlQuery keep_one;
    QSqlQuery undo_one;
    QSqlQuery find_player;
    QSqlQuery insert_player;
    QSqlQuery raise_best;
    QSqlQuery count_submission;
    QSqlQuery insert_change;
    QSqlQuery changes_since;
    QSqlQuery stage_player;
    QSqlQuery clear_staged;
    QSqlQuery drop_known_staged;
    QSqlQuery insert_staged;
    QSqlQuery find_standing;
    QSqlQuery ping;
    // The rating pages' reads: [world, local] for each.
    QSqlQuery list_after[2];
    QSqlQuery list_before[2];
    QSqlQuery count_ahead_of[2];
    QSqlQuery player_by_id;
    QSqlQuery players_per_rating;
};
