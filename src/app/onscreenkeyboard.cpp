// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "app/onscreenkeyboard.h"

#include "constants.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEvent>
#include <QFocusEvent>
#include <QInputMethod>
#include <QLibraryInfo>
#include <QTimer>
#include <QVersionNumber>
#include <QWidget>

using namespace quiverbolt;

namespace {

bool is_text_field(QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

} // namespace

KeyboardRoute keyboard_route(const QString &current_desktop, const QString &platform_name,
                             const QVersionNumber &qt_version, bool keyboard_service_present)
{
    const bool phosh = current_desktop.split(QLatin1Char(':')).contains(QLatin1String("Phosh"));
    const bool qt_speaks_text_input_v3 = qt_version >= QVersionNumber(6, 7);
    if (phosh && keyboard_service_present && platform_name == QLatin1String("wayland") &&
        !qt_speaks_text_input_v3)
        return KeyboardRoute::keyboard_service;
    return KeyboardRoute::platform;
}

OnScreenKeyboard::OnScreenKeyboard(const QDBusConnection &session_bus, QObject *parent)
    : QObject(parent), bus(session_bus), settle(new QTimer(this))
{
    const QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
    service_present =
        names && names->isServiceRegistered(QString::fromLatin1(keyboard_service)).value();
    chosen = keyboard_route(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                            QGuiApplication::platformName(), QLibraryInfo::version(),
                            service_present);
    // Focus moving from one field to the next leaves one and enters the
    // other: the keyboard follows once the focus has settled, and stays up.
    settle->setSingleShot(true);
    settle->setInterval(0);
    connect(settle, &QTimer::timeout, this, &OnScreenKeyboard::follow_focus);
    qApp->installEventFilter(this);
}

bool OnScreenKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::FocusIn || type == QEvent::FocusOut || type == QEvent::Hide) &&
        is_text_field(watched)) {
        // A tap on the dialog's other widgets keeps the keyboard, so that
        // the dialog does not jump under the finger: it goes when the field
        // goes (OK, Cancel) or the player leaves the window.
        if (type == QEvent::FocusIn)
            typing = true;
        else if (type == QEvent::Hide ||
                 static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason)
            typing = false;
        settle->start();
    } else if (type == QEvent::MouseButtonRelease && is_text_field(watched)) {
        // A tap on the field the player is typing in brings the keyboard
        // back after the player put it away, which the game is not told.
        typing = true;
        asked_visible = false;
        settle->start();
    }
    return QObject::eventFilter(watched, event);
}

void OnScreenKeyboard::follow_focus()
{
    if (chosen == KeyboardRoute::platform) {
        // A field inside a scaled view gets its focus from the view, and Qt
        // does not always tell the compositor: ask again, so that the first
        // tap brings the keyboard.
        if (typing) {
            QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
            QGuiApplication::inputMethod()->show();
        }
        // Nor does Qt tell it when the field goes, as the focus stays with
        // the view: Phosh's keyboard, where its service is there, is told
        // over the session bus too.
        if (!service_present)
            return;
    }
    if (typing == asked_visible)
        return;
    asked_visible = typing;
    QDBusMessage set_visible = QDBusMessage::createMethodCall(
        QString::fromLatin1(keyboard_service), QString::fromLatin1(keyboard_path),
        QString::fromLatin1(keyboard_interface), QStringLiteral("SetVisible"));
    set_visible << typing;
    bus.asyncCall(set_visible);
}
