// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

// Makes the game a Wayland client wherever it starts inside a Wayland
// session (WAYLAND_DISPLAY set) and no platform was named: Qt 5 would
// otherwise pick X11 and run through XWayland, or not at all where the
// compositor runs without XWayland. X11 stays the fallback where Qt's
// Wayland plugin is missing. Call before the QApplication is made; returns
// whether the choice was made here.
bool prefer_wayland();

// Withdraws the choice made by prefer_wayland() from the environment again,
// so that programs the game starts (the browser) choose for themselves.
void forget_platform_choice();
