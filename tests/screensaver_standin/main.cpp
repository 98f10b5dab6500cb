// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// A stand-in for the desktop's screen saver on the session bus named by
// DBUS_SESSION_BUS_ADDRESS. Prints "ready" once it owns
// org.freedesktop.ScreenSaver.
#include "screensaverstandin.h"
#include "support/dbusstandin.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScreenSaver screensaver;
    ScreenSaverControl control(&screensaver);
    // Desktops serve the interface under both paths.
    return serve_on_bus(QDBusConnection::SessionBus, QStringLiteral("org.freedesktop.ScreenSaver"),
                        {{QStringLiteral("/org/freedesktop/ScreenSaver"), &screensaver},
                         {QStringLiteral("/ScreenSaver"), &screensaver},
                         {QStringLiteral("/quiverbolt/test"), &control}});
}
