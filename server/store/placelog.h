// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "rating/placeindex.h"

#include <algorithm>
#include <optional>
#include <vector>

// A store's places: its index, how far into the database's change log the
// index stands, and the moves of the write transaction under way. The same
// for both backends; they read and write the log (schema.h).
class PlaceLog
{
public:
    // Changes kept in the log for servers that have not caught up yet; one
    // that falls further behind builds its index anew.
    static constexpr qint64 changes_kept = 100000;

    bool loaded() const { return index.has_value(); }
    // The index built from every player, and the last change it includes.
    void load(PlaceIndex built, qint64 through);
    // The index will be built anew before the next answer.
    void forget();

    // Reading the log: first the mark up to which it was pruned, false when
    // the index stands before it (changes it needs are gone), then each
    // later change, in order.
    bool pruned_through(qint64 seq);
    void apply(qint64 seq, Rating rating, const QString &location_key, int old_best, int new_best);
    qint64 applied() const { return applied_seq; }
    // Up to which change the log may be pruned now; nothing when it is short.
    std::optional<qint64> prune_point() const;
    void pruned(qint64 through) { pruned_seq = through; }

    // In a write transaction: a move is counted at once, so that the next
    // submission of the batch sees it, and undone if the transaction is not
    // committed; logged says the number the log gave a change of it. Without
    // an index (a store that only writes) only the numbers are kept.
    void move(Rating rating, const QString &location_key, int old_best, int new_best);
    void logged(qint64 seq) { pending_seq = std::max(pending_seq, seq); }
    struct Mark
    {
        std::size_t moves = 0;
        qint64 seq = 0;
    };
    Mark mark() const { return Mark{pending.size(), pending_seq}; }
    void undo_to(Mark mark);
    void committed();
    void rolled_back() { undo_to(Mark{0, applied_seq}); }

    int world_place(Rating rating, int best) const { return index->world_place(rating, best); }
    int local_place(Rating rating, const QString &location_key, int best) const
    {
        return index->local_place(rating, location_key, best);
    }

private:
    struct Move
    {
        Rating rating;
        QString location_key;
        int old_best;
        int new_best;
    };

    std::optional<PlaceIndex> index;
    qint64 applied_seq = 0;
    qint64 pruned_seq = 0;
    qint64 pending_seq = 0; // the last change of the transaction under way
    std::vector<Move> pending;
};
