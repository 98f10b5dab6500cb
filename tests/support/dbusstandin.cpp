// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "support/dbusstandin.h"

#include <QCoreApplication>
#include <QDBusError>

#include <algorithm>
#include <cstdio>

int serve_on_bus(QDBusConnection::BusType type, const QString &service,
                 const QList<ServedObject> &objects)
{
    const bool system = type == QDBusConnection::SystemBus;
    QDBusConnection bus = system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no %s bus: %s\n", system ? "system" : "session",
                     qPrintable(bus.lastError().message()));
        return EXIT_FAILURE;
    }
    // all_of stops at the first object that cannot be registered. The service name is requested
    // only after every object is registered, so a client that finds the name also finds all of its
    // objects.
    const bool served =
        std::all_of(objects.begin(), objects.end(), [&](const ServedObject &object) {
            return bus.registerObject(object.path, object.object, QDBusConnection::ExportAllSlots);
        });
    if (!served || !bus.registerService(service)) {
        std::fprintf(stderr, "cannot serve %s: %s\n", qPrintable(service),
                     qPrintable(bus.lastError().message()));
        return EXIT_FAILURE;
    }

    // QDBusConnection::connect takes the slot by its signature only.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                QCoreApplication::instance(), SLOT(quit()));

    // The flush is needed because stdout is block-buffered when it is a pipe: without it, a parent
    // waiting for the "ready" line would never see it.
    std::printf("ready\n");
    std::fflush(stdout);
    // Returns the event loop's exit code, which is 0 after quit() fires on the bus's Disconnected
    // signal.
    return QCoreApplication::exec();
}
