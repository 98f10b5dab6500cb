// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "store/placelog.h"

// Points the index at the rebuilt one and sets both the applied and the pending mark to its last
// change, dropping any moves, so no transaction is left under way.
void PlaceLog::load(PlaceIndex built, qint64 through)
{
    index = std::move(built);
    applied_seq = pending_seq = through;
    pending.clear();
}

void PlaceLog::forget()
{
    index.reset();
    pending.clear();
}

// Keeps the mark even when answering false; with 50 applied and the log pruned through 80, changes
// 51 to 80 are gone, so the index must be rebuilt.
bool PlaceLog::pruned_through(qint64 seq)
{
    pruned_seq = seq;
    return seq <= applied_seq;
}

// Skips changes the index already holds, such as ones this store committed itself, so reading the
// log twice never counts one twice.
void PlaceLog::apply(qint64 seq, Rating rating, const QString &location_key, int old_best,
                     int new_best)
{
    if (seq <= applied_seq)
        return;
    index->move(rating, location_key, old_best, new_best);
    applied_seq = pending_seq = seq;
}

// With 100000 kept, 250000 applied and 40000 pruned, the gap of 210000 exceeds 200000, so the log
// may be pruned through 150000.
std::optional<qint64> PlaceLog::prune_point() const
{
    if (applied_seq - pruned_seq <= 2 * changes_kept)
        return std::nullopt;
    return applied_seq - changes_kept;
}

void PlaceLog::move(Rating rating, const QString &location_key, int old_best, int new_best)
{
    if (!index)
        return;
    index->move(rating, location_key, old_best, new_best);
    pending.push_back(Move{rating, location_key, old_best, new_best});
}

// Walks back from the newest move, swapping old and new best so that each one is reversed.
void PlaceLog::undo_to(Mark mark)
{
    while (pending.size() > mark.moves) {
        const Move &move = pending.back();
        index->move(move.rating, move.location_key, move.new_best, move.old_best);
        pending.pop_back();
    }
    pending_seq = mark.seq;
}

void PlaceLog::committed()
{
    pending.clear();
    applied_seq = pending_seq;
}
