// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "app/windowsystem.h"

#include <QByteArray>
#include <QtGlobal>

namespace {
const char platform_variable[] = "QT_QPA_PLATFORM";
}

bool prefer_wayland()
{
    if (!qEnvironmentVariableIsEmpty(platform_variable) ||
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    // A platform named with -platform on the command line still wins.
    return qputenv(platform_variable, QByteArrayLiteral("wayland;xcb"));
}

void forget_platform_choice()
{
    qunsetenv(platform_variable);
}
