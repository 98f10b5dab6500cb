// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "support/phonescreen.h"
#include "support/privatebus.h"
#include "support/screenreading.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A phone's whole session, headless, as a phone with Phosh has it: a session
// bus of its own, Phosh's compositor (phoc) with one output of the given
// shape, the shell itself (phosh, unlocked) and its on-screen keyboard
// (squeekboard), turned on in the settings as a phone has it. The seat has
// what a phone's has: its buttons (a keyboard device that never types) and
// no pointer. A finger (wayland_tap, a virtual pointer standing in for the
// touchscreen) comes with the first tap, so that a test looks at the
// screen before anything but the session touched the seat.
class PhoneSession
{
public:
    // Programs the session needs that may be missing here; empty when all are there.
    static QString missing_tools();

    // environment: what the shell, and so every program it starts, runs
    // with (a test's home folder, say). usr_overlay: a folder whose usr/
    // the shell sees over the system's /usr, as if installed there (an
    // unpacked package); empty for none.
    PhoneSession(const PhoneOutput &output, const QString &tap_tool,
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                 const QString &usr_overlay = QString());
    ~PhoneSession();
    PhoneSession(const PhoneSession &) = delete;
    PhoneSession &operator=(const PhoneSession &) = delete;

    // True once the shell has drawn and the on-screen keyboard serves its D-Bus interface.
    bool is_running() const { return running; }
    // What went wrong, with what the session's programs said.
    QString error() const;
    const PhoneOutput &output() const { return shape; }

    // The given environment as a program started in this session sees it:
    // its compositor, its session bus and desktop, no X display.
    QProcessEnvironment session(QProcessEnvironment environment) const;

    // The screen in physical pixels; a null image when grim failed.
    QImage screenshot();
    // The screen once it holds still (the shell slides its panels in and
    // out): two screenshots in a row alike, or the last one after timeout_ms.
    QImage still_screenshot(int timeout_ms = 5000);
    // Taps a point given in logical pixels; true once the compositor took
    // it. The first tap puts the finger on the seat.
    bool tap(const QPoint &at);
    bool has_finger() const { return finger.state() == QProcess::Running; }

    // Whether the on-screen keyboard says it shows.
    bool keyboard_visible() const;
    // Types text by tapping the on-screen keyboard's keys, found on the
    // screen: small letters, digits on the letters' view and spaces. False,
    // with the reason in error(), when a key is not found or a tap failed.
    bool type_on_keyboard(const QString &text);
    // The keys of the keyboard now on the screen.
    QList<ScreenKey> keys();

private:
    bool start(QProcess &process, const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment);
    bool wait_for_name(const QString &name, int timeout_ms) const;
    QPoint to_logical(const QPoint &physical) const;

    PhoneOutput shape;
    QString tap_tool;
    QTemporaryDir runtime;
    std::unique_ptr<PrivateBus> bus;
    QProcess compositor;
    QProcess buttons;
    QProcess shell;
    QProcess keyboard;
    QProcess finger;
    QByteArray log;
    QString display;
    QString failure;
    bool running = false;
};
