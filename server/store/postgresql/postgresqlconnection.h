// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "store/connection.h"

#include <QByteArray>

#include <memory>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// A PostgreSQL database through libpq, statements prepared once per
// connection. Several servers may share one database: their write
// transactions take turns (one transaction-scoped advisory lock), so the
// places each hands out are those of one order of all submissions. A batch's
// statements go out in a pipeline, and many players in one COPY.
class PostgresqlConnection : public Connection
{
public:
    // url is a libpq connection URI ("postgresql://user@host/db?passfile=…");
    // the password comes from the password file, never from the command line.
    static std::unique_ptr<PostgresqlConnection> open(const QString &url, QString *error);
    ~PostgresqlConnection() override;

    const schema::Dialect &dialect() const override { return schema::postgresql; }
    bool prepare(const std::vector<QString> &statements) override;
    bool run(std::size_t statement, const Values &values, const EachRow &each = {}) override;
    bool run_sql(const QString &sql, const EachRow &each = {}) override;
    bool run_large(const QString &sql, const EachRow &each) override;
    bool usable() override;
    bool begin_writing() override;
    bool begin_reading() override;
    bool commit() override;
    void roll_back() override;
    bool schema_version(int &version) override;
    bool set_schema_version(int version) override;
    bool stage_players(const std::vector<Submission> &players) override;
    bool write_batch(const std::vector<Submission> &submissions, qint64 now_ms, PlaceLog &place_log,
                     std::vector<Standing> &standings) override;
    bool retries_alone() override;

private:
    struct ResultDeleter
    {
        void operator()(PGresult *result) const;
    };
    using Result = std::unique_ptr<PGresult, ResultDeleter>;

    explicit PostgresqlConnection(const QString &url);
    bool connect();
    bool prepare_all();
    // A statement prepared under name, or a simple one; nothing, with error
    // set, when it failed.
    Result run_named(const char *name, const std::vector<QByteArray> &parameters = {});
    Result run_simple(const QByteArray &sql);
    // Each row of a good result to each; false for none.
    bool read_rows(const Result &result, const EachRow &each);
    // Takes a result's status as success or as error; the result when good.
    Result checked(Result result);
    // In pipeline mode: statements are sent without waiting, then one sync
    // reads all their results, in order; false when any failed.
    bool send(const char *name, const std::vector<QByteArray> &parameters);
    bool sync(std::vector<Result> &results);
    bool store_batch(const std::vector<Submission> &submissions, qint64 now_ms, PlaceLog &place_log,
                     std::vector<Standing> &standings);

    // Sends what libpq holds for the server without blocking on a full
    // socket: while the server's answers fill the other direction, they are
    // read into libpq's buffer, so that neither side waits for the other
    // however many statements a batch sends before its sync.
    bool flush();

    QByteArray url;
    PGconn *connection = nullptr;
    std::vector<QByteArray> shared; // the store's statements, prepared as s0, s1, …
    std::vector<QByteArray> shared_names;
    int sent = 0; // statements in the pipeline since its last sync
};
