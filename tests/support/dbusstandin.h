// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>

class QObject;

// One object a stand-in serves on the bus, and the path it serves it under.
struct ServedObject
{
    QString path;
    QObject *object;
};

// The main loop of a stand-in for a service on the system or the session
// bus (the one named by DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS):
// serves the objects' slots under their paths and owns the service's name,
// prints "ready" and runs until the bus goes, so that a test that dies
// leaves nothing behind. What cannot be had is printed, with exit status 1.
int serve_on_bus(QDBusConnection::BusType type, const QString &service,
                 const QList<ServedObject> &objects);
