// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// One output of a phone, as its compositor is told about it.
struct PhoneOutput
{
    QSize mode;            // the panel's pixels as the hardware scans them
    int scale = 1;         // logical to physical pixels
    int rotate = 0;        // degrees, as the output is turned
    QSize logical() const; // the screen in logical pixels, as programs see it
};

// A phone's screen for a test: Phosh's compositor (phoc) started headless with
// one output of the given shape in a runtime folder of its own, a finger on it
// (wayland_tap, from the first tap on: a phone has no pointer before), the
// on-screen keyboard's keys (wtype) and screenshots (grim).
class PhoneScreen
{
public:
    // Programs the screen needs that may be missing here; empty when all are there.
    static QString missing_tools();

    explicit PhoneScreen(const PhoneOutput &output, const QString &tap_tool);
    ~PhoneScreen();
    PhoneScreen(const PhoneScreen &) = delete;
    PhoneScreen &operator=(const PhoneScreen &) = delete;

    // True once the compositor serves its socket and the keyboard's device is there.
    bool is_running() const { return running; }
    QString error() const { return failure; }
    const PhoneOutput &output() const { return shape; }

    // The given environment as a program started in this session sees it:
    // the compositor's socket, and no X display.
    QProcessEnvironment session(QProcessEnvironment environment) const;

    // Taps a point given in logical pixels; true once the compositor took it.
    // The first tap puts the finger on the screen.
    bool tap(const QPoint &at);
    // Types text as a virtual keyboard does, into the focused window.
    bool type(const QString &text);

    // Starts Phosh's on-screen keyboard (squeekboard) on the session bus
    // that DBUS_SESSION_BUS_ADDRESS names, enabled as Phosh enables it; true
    // once it runs. False where squeekboard is not installed.
    bool start_on_screen_keyboard();
    // The on-screen keyboard's top edge on the screenshot, in physical
    // pixels: the screen's height while no keyboard is drawn.
    static int keyboard_top(const QImage &shot);
    // The screen in physical pixels; a null image when grim failed.
    QImage screenshot();

private:
    static void stop(QProcess &process);

    PhoneOutput shape;
    QString tap_tool;
    QTemporaryDir runtime;
    QProcess compositor;
    QProcess finger;
    QProcess keyboard;
    QProcess on_screen_keyboard;
    QByteArray compositor_log;
    QString display;
    QString failure;
    bool running = false;
};

// Starts Phosh's compositor headless in the given runtime folder, with one
// output of the given shape and its phone defaults, and returns the name of
// its Wayland display once it serves it; empty, with the reason in failure,
// when it does not come up. What it printed by then is in log; it writes on
// into phoc.log in the runtime folder.
QString start_phoc(QProcess &compositor, const PhoneOutput &output, const QString &runtime,
                   QProcessEnvironment env, QByteArray &log, QString &failure);

// Makes sure the Wayland session in environment has a seat with no pointer
// on it (wayland_tap --seat); true once it has.
bool make_seat(const QString &tap_tool, const QProcessEnvironment &session);
// Starts wayland_tap on a screen of the given logical size in the Wayland
// session in environment; true once its finger is on the seat.
bool start_finger(QProcess &finger, const QString &tap_tool, const QProcessEnvironment &session,
                  const QSize &logical);
// Taps a point with a running wayland_tap; true once the compositor took it.
bool finger_tap(QProcess &finger, const QPoint &at);
// The screen of the Wayland session in environment, through grim and a
// file at path; a null image when grim failed.
QImage grab_screen(const QProcessEnvironment &session, const QString &path);

// Where a program that shows a content_size window fitted into a space of
// the given size (the whole screen, in logical pixels) draws a rectangle of
// that window: scaled uniformly, centred, and turned a quarter turn
// clockwise while the space is taller than wide.
QRectF fitted(const QRectF &rect, const QSizeF &content_size, const QSizeF &space);
