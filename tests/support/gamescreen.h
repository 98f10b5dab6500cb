// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

// What the tests that play the whole game know of its screens: the windows'
// fixed sizes and the places the player taps, in window coordinates, the
// colours they look for in screenshots, and the loader's view of a save file.

#include "game/gamestate.h"
#include "storage/savefile.h"

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>

namespace game_screen {

inline const QSize main_size(800, 423);
inline const QSize terms_size(800, 345);
inline const QSize submit_size(800, 380);
inline const QRect terms_no(20, 275, 310, 61);
inline const QRect terms_yes(370, 275, 411, 61);
inline const QRect submit_ok(370, 310, 411, 61);
inline const QRect submit_name(140, 10, 181, 72);
inline const QRect submit_location(530, 10, 251, 72);
inline const QRect submit_record_box(20, 160, 301, 51);
inline const QRect counter(0, 190, 801, 171);
inline const QRect submit_record(90, 360, 281, 61);
inline const QRect restart_game(420, 360, 281, 61);
inline const QRect tip_view(200, 60, 391, 71);

inline const QRgb counter_magenta = qRgb(184, 1, 169);
inline const QRgb link_green = qRgb(8, 101, 1);

struct Loaded
{
    GameState state;
    LoadedSave save;
};

inline Loaded load(const QByteArray &document)
{
    Loaded loaded;
    loaded.save = load_document(document, loaded.state);
    return loaded;
}

} // namespace game_screen
