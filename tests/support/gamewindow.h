// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "app/quiverbolt.h"

#include <QTimer>

// The game window's clock, which ticks five times a second: the window's
// only QTimer of its own.
inline QTimer *tick_timer_of(Quiverbolt &window)
{
    return window.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}
