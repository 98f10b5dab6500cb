// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "mcestandin.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdlib>
#include <utility>

// MceRequest answers tklock mode change calls and records each requested mode in `requests`. While
// `silent` is set, it holds each call message instead of replying. MceControl is given that
// MceRequest and lets a test read or clear the recorded modes and switch silence on or off.
// Switching silence off goes through speak_again, which replies to every held call. MceControl can
// also send display_status_ind signals, with or without a state, and end the process at once.
MceRequest::MceRequest(QObject *parent) : QObject(parent)
{}

void MceRequest::req_tklock_mode_change(const QString &mode)
{
    requests.append(mode);
    // A delayed reply that is not sent leaves the caller waiting until its
    // own timeout, like an MCE that hangs.
    if (silent) {
        setDelayedReply(true);
        // message() is the call now being handled. Keeping it lets speak_again build the late
        // reply with createReply.
        held.append(message());
    }
}

void MceRequest::speak_again()
{
    // Cleared before the held replies go out, so calls that arrive afterwards are answered at once
    // again.
    silent = false;
    for (const QDBusMessage &call : std::as_const(held))
        QDBusConnection::systemBus().send(call.createReply());
    held.clear();
}

MceControl::MceControl(MceRequest *request, QObject *parent) : QObject(parent), request(request)
{}

void MceControl::emit_display_state(const QString &state)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/nokia/mce/signal"),
                                                     QStringLiteral("com.nokia.mce.signal"),
                                                     QStringLiteral("display_status_ind"));
    signal << state;
    QDBusConnection::systemBus().send(signal);
}

// A signal with an empty body, so a listener can be tried on a display_status_ind that carries no
// state.
void MceControl::emit_display_state_without_argument()
{
    QDBusConnection::systemBus().send(QDBusMessage::createSignal(
        QStringLiteral("/com/nokia/mce/signal"), QStringLiteral("com.nokia.mce.signal"),
        QStringLiteral("display_status_ind")));
}

QStringList MceControl::requests() const
{
    return request->requests;
}

void MceControl::clear_requests()
{
    request->requests.clear();
}

void MceControl::set_silent(bool silent)
{
    if (silent)
        request->silent = true;
    else
        request->speak_again();
}

void MceControl::crash()
{
    // _Exit ends the process without running destructors or atexit handlers, so nothing is shut
    // down in an orderly way.
    std::_Exit(EXIT_FAILURE);
}
