// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "store/placelog.h"
#include "store/schema.h"
#include "store/store.h"

#include <QByteArray>

#include <memory>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// Players in a PostgreSQL database, through libpq with statements prepared
// once per connection. Several servers may share one database: their write
// transactions take turns (one transaction-scoped advisory lock), so the
// places each hands out are those of one order of all submissions.
class PostgresqlStore : public Store
{
public:
    // url is a libpq connection URI ("postgresql://user@host/db?passfile=…");
    // the password comes from the password file, never from the command line.
    // The schema version this program writes; a newer database is refused.
    static constexpr int schema_version = schema::version;

    static std::unique_ptr<Store> open(const QString &url, QString *error);
    ~PostgresqlStore() override;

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

private:
    struct ResultDeleter
    {
        void operator()(PGresult *result) const;
    };
    using Result = std::unique_ptr<PGresult, ResultDeleter>;

    explicit PostgresqlStore(const QString &url);
    bool connect();
    bool usable();
    bool migrate();
    bool prepare_statements();
    // A statement prepared under name, or a simple one when it has no
    // parameters; nothing, with error set, when it failed.
    Result run(const char *name, const std::vector<QByteArray> &parameters = {});
    Result run_simple(const QByteArray &sql);
    // A write transaction, its turn taken, with the index caught up to every
    // change committed before it (built first when need_index).
    bool begin_writing(bool need_index);
    bool commit();
    void roll_back();
    // In pipeline mode: statements are sent without waiting, then one sync
    // reads all their results, in order; false when any failed.
    bool send(const char *name, const std::vector<QByteArray> &parameters);
    bool sync(std::vector<Result> &results);
    // One transaction for all the submissions, or none of them stored.
    bool store_together(const std::vector<Submission> &submissions, qint64 now_ms,
                        std::vector<Standing> &standings);
    bool store_batch(const std::vector<Submission> &submissions, qint64 now_ms,
                     std::vector<Standing> &standings);
    // Applies the changes committed since the index was last brought up to
    // date, or builds it when it has none or fell behind the pruned log.
    bool catch_up(bool need_index);
    bool load_index();
    bool prune_log();

    // Submissions whose statements share one sync: few enough that neither
    // side's socket buffer fills while the other is still sending.
    static constexpr std::size_t pipeline_chunk = 64;
    bool copy_players(const std::vector<Submission> &players);
    // Inside a write transaction: deletes the player and logs the move.
    bool take_away(const QByteArray &rating, const QByteArray &name_key,
                   const QByteArray &location_key, bool &removed);

    QByteArray url;
    PGconn *connection = nullptr;
    QString error;
    PlaceLog place_log;
    bool writing = false;
    int sent = 0; // statements in the pipeline since its last sync
};
