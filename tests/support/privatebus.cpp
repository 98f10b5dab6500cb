// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "support/privatebus.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {

// Bounds the daemon's launch and, separately, the wait for its address line.
constexpr int start_timeout_ms = 10000;

// Everyone may connect, own any name, call anyone and listen to everything:
// the peers on this bus are all ours. Without a policy the daemon refuses
// the Hello of every connection.
QByteArray bus_config(const QByteArray &type, const QString &socket_path)
{
    // type becomes the bus's type, and socket_path its only listen address. EXTERNAL
    // authentication uses the peer's credentials on the Unix socket.
    return QByteArrayLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>") +
           type +
           QByteArrayLiteral("</type>\n"
                             "  <listen>unix:path=") +
           socket_path.toUtf8() +
           QByteArrayLiteral("</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow receive_sender=\"*\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n");
}

} // namespace

PrivateBus::PrivateBus(Kind kind)
{
    // The kind's word also names the files, such as session.conf and session_bus_socket.
    const QByteArray type = kind == Kind::System ? "system" : "session";
    if (!dir.isValid()) {
        failure = QStringLiteral("no temporary folder: ") + dir.errorString();
        return;
    }
    const QString config_path = dir.filePath(QString::fromLatin1(type + ".conf"));
    QFile config(config_path);
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(bus_config(type, dir.filePath(QString::fromLatin1(type + "_bus_socket")))) < 0) {
        failure = QStringLiteral("cannot write ") + config_path;
        return;
    }
    // Closing flushes the config to disk before the daemon reads it.
    config.close();

    // The daemon prints its address once it listens; that line is our signal
    // that it is ready.
    daemon.setProcessChannelMode(QProcess::SeparateChannels);
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                  QStringLiteral("--nosyslog"), QStringLiteral("--print-address"),
                  QStringLiteral("--config-file=") + config_path});
    if (!daemon.waitForStarted(start_timeout_ms)) {
        failure = QStringLiteral("dbus-daemon did not start: ") + daemon.errorString();
        return;
    }
    const QDeadlineTimer deadline(start_timeout_ms);
    // Only a finished line is used, since the address may arrive in pieces.
    while (!daemon.canReadLine()) {
        // Gives up when the daemon has exited, the deadline has passed, or no more output came in
        // the time left. Its stderr then goes into failure, and the daemon is killed so nothing is
        // left half started.
        if (daemon.state() != QProcess::Running || deadline.hasExpired() ||
            !daemon.waitForReadyRead(int(deadline.remainingTime()))) {
            failure = QStringLiteral("dbus-daemon gave no address: ") +
                      QString::fromLocal8Bit(daemon.readAllStandardError());
            daemon.kill();
            daemon.waitForFinished();
            return;
        }
    }
    // The first stdout line is the address, trimmed of its newline; is_running() is true from here
    // on.
    bus_address = QString::fromUtf8(daemon.readLine()).trimmed();
    // Set in this process's environment, so later connections to that standard bus, and programs
    // started with this environment afterwards, find this daemon.
    qputenv(kind == Kind::System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS",
            bus_address.toUtf8());
}

QDBusConnection PrivateBus::connection() const
{
    // Named after the address, so every call gets the same connection, which the destructor closes
    // by that name.
    return QDBusConnection::connectToBus(bus_address, connection_name());
}

QString PrivateBus::connection_name() const
{
    return QStringLiteral("private bus ") + bus_address;
}

PrivateBus::~PrivateBus()
{
    // Only a bus that came up had a connection name to close.
    if (is_running())
        QDBusConnection::disconnectFromBus(connection_name());
    if (daemon.state() == QProcess::NotRunning)
        return;
    // The daemon is killed outright rather than asked to stop.
    daemon.kill();
    daemon.waitForFinished();
}
