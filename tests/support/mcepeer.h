// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// The stand-in MCE process on the system bus and the test's line to its
// control object.
class McePeer
{
public:
    static constexpr int timeout_ms = 10000;

    // program: the stand-in's executable. The test calls the stand-in over
    // the process's standard system bus, or over the given connection to the
    // bus the stand-in is started on. The standard bus keeps the order of the
    // test's calls and those of a game in the same process (see requests()).
    explicit McePeer(const QString &program);
    McePeer(const QString &program, const QDBusConnection &connection);
    ~McePeer() { stop(); }
    McePeer(const McePeer &) = delete;
    McePeer &operator=(const McePeer &) = delete;

    // Starts the stand-in; true once it says it is on the bus.
    bool start();
    void stop();
    bool is_running() const { return process.state() == QProcess::Running; }

    // Calls a method of the control object; true when it answered.
    bool call(const QString &method, const QVariantList &arguments = {});
    bool emit_display_state(const QString &state);

    // The requests MCE has taken since the last clear. The bus keeps the order
    // of one connection's messages, so every request the game sent before this
    // call is already on the list.
    QStringList requests();
    bool clear_requests();

    // Leaves without answering; returns once the process is gone.
    bool crash();

private:
    QDBusConnection bus() const;

    QString program;
    std::optional<QDBusConnection> own_bus;
    QProcess process;
};
