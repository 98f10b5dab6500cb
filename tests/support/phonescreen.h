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
// (wayland_tap), the on-screen keyboard's keys (wtype) and screenshots (grim).
class PhoneScreen
{
public:
    // Programs the screen needs that may be missing here; empty when all are there.
    static QString missing_tools();

    explicit PhoneScreen(const PhoneOutput &output, const QString &tap_tool);
    ~PhoneScreen();
    PhoneScreen(const PhoneScreen &) = delete;
    PhoneScreen &operator=(const PhoneScreen &) = delete;

    // True once the compositor serves its socket and the finger is on the screen.
    bool is_running() const { return running; }
    QString error() const { return failure; }
    const PhoneOutput &output() const { return shape; }

    // The given environment as a program started in this session sees it:
    // the compositor's socket, and no X display.
    QProcessEnvironment session(QProcessEnvironment environment) const;

    // Taps a point given in logical pixels; true once the compositor took it.
    bool tap(const QPoint &at);
    // Types text as a virtual keyboard does, into the focused window.
    bool type(const QString &text);
    // The screen in physical pixels; a null image when grim failed.
    QImage screenshot();

private:
    PhoneOutput shape;
    QTemporaryDir runtime;
    QProcess compositor;
    QProcess finger;
    QProcess keyboard;
    QByteArray compositor_log;
    QString display;
    QString failure;
    bool running = false;
};

// Starts Phosh's compositor headless in the given runtime folder, with one
// output of the given shape and its phone defaults, and returns the name of
// its Wayland display once it serves it; empty, with the reason in failure,
// when it does not come up. What it printed is in log.
QString start_phoc(QProcess &compositor, const PhoneOutput &output, const QString &runtime,
                   QProcessEnvironment env, QByteArray &log, QString &failure);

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
