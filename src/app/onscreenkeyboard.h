// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>

class QTimer;
class QVersionNumber;

// How the phone's on-screen keyboard comes up for one of the game's text fields.
enum class KeyboardRoute {
    // Qt's input method asks the compositor, which brings the keyboard.
    platform,
    // The game asks Phosh's keyboard itself, over the session bus.
    keyboard_service,
};

// Phosh's keyboard answers only Wayland's text-input-v3, which Qt's Wayland
// client speaks from Qt 6.7 on. Under Phosh, with the keyboard's service on
// the session bus, an older Qt on Wayland cannot reach it: the game asks
// the keyboard itself. Everywhere else Qt's input method does the work.
KeyboardRoute keyboard_route(const QString &current_desktop, const QString &platform_name,
                             const QVersionNumber &qt_version, bool keyboard_service_present);

// Brings the phone's on-screen keyboard up when the player taps one of the
// game's text fields, and puts it away when the field goes (OK, Cancel) or
// the player leaves the window; taps on the dialog's other widgets keep it.
// The route is chosen once, from what the session reports when the game starts.
class OnScreenKeyboard : public QObject
{
    Q_OBJECT

public:
    explicit OnScreenKeyboard(const QDBusConnection &session_bus, QObject *parent = nullptr);

    KeyboardRoute route() const { return chosen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow_focus();

    QDBusConnection bus;
    KeyboardRoute chosen = KeyboardRoute::platform;
    QTimer *settle = nullptr;
    bool service_present = false;
    bool typing = false;
    bool asked_visible = false;
};
