// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// A stand-in for the phone's MCE on the system bus named by
// DBUS_SYSTEM_BUS_ADDRESS. Prints "ready" once it owns com.nokia.mce.
#include "mcestandin.h"
#include "support/dbusstandin.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MceRequest request;
    MceControl control(&request);
    return serve_on_bus(QDBusConnection::SystemBus, QStringLiteral("com.nokia.mce"),
                        {{QStringLiteral("/com/nokia/mce/request"), &request},
                         {QStringLiteral("/quiverbolt/test"), &control}});
}
