// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

class QIODevice;
struct GameState;

// What the loader read that the window shows.
struct LoadedSave
{
    std::optional<QString> local_top_text; // label text for local_top, when the element was read
    std::optional<QString> world_top_text; // label text for world_top, when the element was read
    QString record_text;                   // text for my_top
    QString score_text;                    // text for curr_top
    bool key_rejected = false;             // the tops were zeroed: the file must be rewritten
};

// Reads a save file from an open device into state and checks the record
// key. Stops at the first XML error, and at a limit of BoundedXmlReader's,
// which counts as one; never fails.
LoadedSave read_save(QIODevice *device, GameState &state);
