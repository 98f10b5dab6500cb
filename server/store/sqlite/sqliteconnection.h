// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "store/connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

// One SQLite file, through Qt SQL, in write-ahead-log mode with a sync to
// disk at every commit; the server checkpoints the log beside the writer. Write transactions take
// the file's write lock at their start (BEGIN IMMEDIATE), so the change log's numbers follow the
// order of the commits; each submission of a batch has a savepoint of its
// own, so that one that fails takes only itself back.
class SqliteConnection : public Connection
{
public:
    // Nothing, with the reason, when the file cannot be opened for writing.
    static std::unique_ptr<SqliteConnection> open(const QString &path, QString *error);
    ~SqliteConnection() override;

    const schema::Dialect &dialect() const override { return schema::sqlite; }
    bool prepare(const std::vector<QString> &statements) override;
    bool run(std::size_t statement, const Values &values, const EachRow &each = {}) override;
    bool run_sql(const QString &sql, const EachRow &each = {}) override;
    bool run_large(const QString &sql, const EachRow &each) override;
    bool usable() override { return true; }
    bool begin_writing() override;
    bool begin_reading() override;
    bool commit() override;
    void roll_back() override;
    bool schema_version(int &version) override;
    bool set_schema_version(int version) override;
    bool stage_players(const std::vector<Submission> &players) override;
    bool write_batch(const std::vector<Submission> &submissions, qint64 now_ms, PlaceLog &place_log,
                     std::vector<Standing> &standings) override;
    bool retries_alone() override { return false; }
    void release_memory() override;
    bool needs_checkpoints() const override { return true; }
    bool checkpoint() override;

    // Copies the file at path to copy_path with SQLite's online backup, which
    // reads one snapshot while servers go on writing; the copy must pass
    // SQLite's integrity check before it takes copy_path's place.
    static bool back_up(const QString &path, const QString &copy_path, QString *error);

private:
    explicit SqliteConnection(const QString &connection_name);
    bool configure();
    bool prepare_own();
    bool prepare_one(QSqlQuery &query, const QString &sql);
    bool run_query(QSqlQuery &query, const Values &values, const EachRow &each);
    // After exec(): each row to each; false, with error, when the query failed.
    bool read_rows(QSqlQuery &query, const EachRow &each);
    bool store_one(const Submission &submission, qint64 now_ms, PlaceLog &place_log,
                   Standing &standing);

    QString connection_name;
    QSqlDatabase db;
    std::vector<QSqlQuery> statements;
    // The write path's own, prepared once.
    QSqlQuery mark_one;
    QSqlQuery keep_one;
    QSqlQuery undo_one;
    QSqlQuery find_standing;
    QSqlQuery insert_player;
    QSqlQuery raise_best;
    QSqlQuery count_submission;
    QSqlQuery insert_change;
    QSqlQuery stage_player;
};
