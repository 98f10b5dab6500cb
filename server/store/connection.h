// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "rating/player.h"
#include "store/schema.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class PlaceLog;

// One row of a result as the store reads it: column i as text, as a whole
// number, or whether it is null.
class Row
{
public:
    virtual QString text(int column) const = 0;
    virtual qint64 number(int column) const = 0;
    virtual bool is_null(int column) const = 0;

protected:
    ~Row() = default;
};

// Called for each row of a result, in order.
using EachRow = std::function<void(const Row &row)>;

// A statement's parameters, numbered from 1 in this order. A null QString is
// bound as empty text, never as SQL NULL.
using Values = std::vector<QVariant>;

// What one database backend gives the store: a connection that prepares and
// runs statements, takes the writers' turn, and loads many rows at once.
// Every call reports failure by returning false, with error saying why.
class Connection
{
public:
    virtual ~Connection() = default;

    virtual const schema::Dialect &dialect() const = 0;

    // Prepares statements once; run() names them by their index.
    virtual bool prepare(const std::vector<QString> &statements) = 0;
    // Runs a prepared statement, each row of its result to each.
    virtual bool run(std::size_t statement, const Values &values, const EachRow &each = {}) = 0;
    // Runs SQL that is written out whole, rare enough not to be prepared.
    virtual bool run_sql(const QString &sql, const EachRow &each = {}) = 0;
    // Runs a query over many rows without holding them all in memory; only
    // inside a transaction.
    virtual bool run_large(const QString &sql, const EachRow &each) = 0;

    // True when the connection can take statements, made anew (and its
    // statements prepared again) when it broke.
    virtual bool usable() = 0;

    // A write transaction: writers take turns, so that the change log's
    // numbers follow the order of the commits.
    virtual bool begin_writing() = 0;
    // A read transaction that sees one snapshot throughout.
    virtual bool begin_reading() = 0;
    virtual bool commit() = 0;
    // Ends the transaction under way, if any, keeping error as it was.
    virtual void roll_back() = 0;

    // Inside a write transaction: the schema version the database holds, and
    // writing a new one.
    virtual bool schema_version(int &version) = 0;
    virtual bool set_schema_version(int version) = 0;

    // Puts players into this connection's own staged_players table (rating,
    // name_key, location_key, name, location, best), emptied first.
    virtual bool stage_players(const std::vector<Submission> &players) = 0;

    // Inside a write transaction whose index is caught up: stores the
    // submissions in order, as Store::submit says, their moves counted in
    // place_log and logged. false when the transaction cannot be committed.
    virtual bool write_batch(const std::vector<Submission> &submissions, qint64 now_ms,
                             PlaceLog &place_log, std::vector<Standing> &standings) = 0;
    // After a batch failed as a whole: whether each submission should be
    // tried again in a transaction of its own, so that one that fails takes
    // only itself back (a backend without savepoints).
    virtual bool retries_alone() = 0;

    // Gives back what the connection's cache holds after a read of every
    // player, which the next statements do not need.
    virtual void release_memory() {}

    // Whether the server copies a write-ahead log into the database itself
    // (checkpoint()), rather than the database doing it on its own.
    virtual bool needs_checkpoints() const { return false; }
    // That copy, without holding up writers or readers.
    virtual bool checkpoint() { return true; }

    QString error;
};
