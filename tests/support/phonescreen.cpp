// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "support/phonescreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTransform>

namespace {

constexpr int start_timeout_ms = 15000;
constexpr int tool_timeout_ms = 15000;

const QStringList needed_tools = {QStringLiteral("phoc"), QStringLiteral("grim"),
                                  QStringLiteral("wtype")};

} // namespace

QSize PhoneOutput::logical() const
{
    const QSize turned = (rotate % 180 == 0) ? mode : mode.transposed();
    return turned / scale;
}

QString PhoneScreen::missing_tools()
{
    QStringList missing;
    for (const QString &tool : needed_tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    return missing.join(QLatin1String(", "));
}

PhoneScreen::PhoneScreen(const PhoneOutput &output, const QString &tap_tool)
    : shape(output), tap_tool(tap_tool)
{
    if (!runtime.isValid()) {
        failure = QStringLiteral("no runtime folder");
        return;
    }
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    display = start_phoc(compositor, output, runtime.path(), env, compositor_log, failure);
    if (display.isEmpty())
        return;

    // As on a phone, where the on-screen keyboard's device is always there:
    // programs then have their keyboard before the first key comes, rather
    // than be handed one with the first key already down. The keyboard is
    // made on a seat that has no pointer, as a phone has none.
    if (!make_seat(tap_tool, session(QProcessEnvironment::systemEnvironment()))) {
        failure = QStringLiteral("the compositor gave no seat");
        return;
    }
    keyboard.setProcessEnvironment(session(QProcessEnvironment::systemEnvironment()));
    keyboard.setProcessChannelMode(QProcess::ForwardedChannels);
    keyboard.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("86400000")});
    if (!keyboard.waitForStarted()) {
        failure = QStringLiteral("wtype: %1").arg(keyboard.errorString());
        return;
    }
    // The keyboard is on the seat once wtype could make its device; it
    // stays running from then on.
    if (keyboard.waitForFinished(500)) {
        failure = QStringLiteral("wtype could not make its keyboard");
        return;
    }
    running = true;
}

PhoneScreen::~PhoneScreen()
{
    for (QProcess *process : {&on_screen_keyboard, &keyboard, &finger, &compositor})
        stop(*process);
}

void PhoneScreen::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

QProcessEnvironment PhoneScreen::session(QProcessEnvironment environment) const
{
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), display);
    environment.remove(QStringLiteral("DISPLAY"));
    // What Phosh's session names itself.
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("Phosh:GNOME"));
    return environment;
}

bool PhoneScreen::start_on_screen_keyboard()
{
    if (!running || QStandardPaths::findExecutable(QStringLiteral("squeekboard")).isEmpty())
        return false;
    // Phosh shows its keyboard only where the desktop's accessibility
    // setting asks for one; squeekboard reads it from a keyfile here.
    const QString settings = runtime.filePath(QStringLiteral("config/glib-2.0/settings"));
    QDir().mkpath(settings);
    QFile keyfile(settings + QStringLiteral("/keyfile"));
    if (!keyfile.open(QIODevice::WriteOnly))
        return false;
    keyfile.write("[org/gnome/desktop/a11y/applications]\nscreen-keyboard-enabled=true\n");
    keyfile.close();
    QProcessEnvironment env = session(QProcessEnvironment::systemEnvironment());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    on_screen_keyboard.setProcessEnvironment(env);
    // Its warnings about a session without GNOME's session manager are noise here.
    on_screen_keyboard.setProcessChannelMode(QProcess::MergedChannels);
    on_screen_keyboard.setStandardOutputFile(QProcess::nullDevice());
    on_screen_keyboard.start(QStringLiteral("squeekboard"), QStringList());
    return on_screen_keyboard.waitForStarted();
}

int PhoneScreen::keyboard_top(const QImage &shot)
{
    // The keyboard is drawn dark from edge to edge along the screen's
    // bottom, where the game's windows are white and light grey. Read along
    // the left edge: the finger's pointer rests in the bottom right corner.
    int top = shot.height();
    while (top > 0 && qGray(shot.pixel(1, top - 1)) < 80)
        --top;
    return top;
}

bool PhoneScreen::tap(const QPoint &at)
{
    if (!running)
        return false;
    if (finger.state() == QProcess::NotRunning &&
        !start_finger(finger, tap_tool, session(QProcessEnvironment::systemEnvironment()),
                      shape.logical())) {
        failure = QStringLiteral("wayland_tap did not come up");
        return false;
    }
    return finger_tap(finger, at);
}

bool PhoneScreen::type(const QString &text)
{
    QProcess wtype;
    wtype.setProcessEnvironment(session(QProcessEnvironment::systemEnvironment()));
    wtype.setProcessChannelMode(QProcess::ForwardedChannels);
    // A short pause between keys, as a person's typing has.
    wtype.start(QStringLiteral("wtype"), {QStringLiteral("-d"), QStringLiteral("20"), text});
    return wtype.waitForFinished(tool_timeout_ms) && wtype.exitStatus() == QProcess::NormalExit &&
           wtype.exitCode() == 0;
}

QImage PhoneScreen::screenshot()
{
    return grab_screen(session(QProcessEnvironment::systemEnvironment()),
                       runtime.filePath(QStringLiteral("screen.png")));
}

bool make_seat(const QString &tap_tool, const QProcessEnvironment &session)
{
    QProcess seat;
    seat.setProcessEnvironment(session);
    seat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    seat.start(tap_tool, {QStringLiteral("--seat")});
    return seat.waitForFinished(tool_timeout_ms) && seat.exitStatus() == QProcess::NormalExit &&
           seat.exitCode() == 0 && seat.readAllStandardOutput().startsWith("ready");
}

bool start_finger(QProcess &finger, const QString &tap_tool, const QProcessEnvironment &session,
                  const QSize &logical)
{
    finger.setProcessEnvironment(session);
    finger.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    finger.start(tap_tool, {QString::number(logical.width()), QString::number(logical.height())});
    return finger.waitForStarted() && finger.waitForReadyRead(tool_timeout_ms) &&
           finger.readLine().trimmed() == "ready";
}

bool finger_tap(QProcess &finger, const QPoint &at)
{
    finger.write(QStringLiteral("%1 %2\n").arg(at.x()).arg(at.y()).toLatin1());
    const QDeadlineTimer deadline(tool_timeout_ms);
    while (!finger.canReadLine()) {
        if (deadline.hasExpired() || !finger.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return finger.readLine().trimmed() == "ok";
}

QImage grab_screen(const QProcessEnvironment &session, const QString &path)
{
    QFile::remove(path);
    QProcess grim;
    grim.setProcessEnvironment(session);
    grim.setProcessChannelMode(QProcess::ForwardedChannels);
    grim.start(QStringLiteral("grim"), {path});
    if (!grim.waitForFinished(tool_timeout_ms) || grim.exitCode() != 0)
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

QString start_phoc(QProcess &compositor, const PhoneOutput &output, const QString &runtime,
                   QProcessEnvironment env, QByteArray &log, QString &failure)
{
    // phoc's phone defaults (every window maximized) from a keyfile of its own.
    const QString config = QDir(runtime).filePath(QStringLiteral("phoc.ini"));
    QFile ini(config);
    if (!ini.open(QIODevice::WriteOnly)) {
        failure = QStringLiteral("cannot write %1").arg(config);
        return {};
    }
    const QString rotate =
        output.rotate == 0 ? QStringLiteral("normal") : QString::number(output.rotate);
    ini.write(QStringLiteral("[core]\nxwayland=false\n\n[output:HEADLESS-1]\nmode=%1x%2\n"
                             "scale=%3\nrotate=%4\n")
                  .arg(output.mode.width())
                  .arg(output.mode.height())
                  .arg(output.scale)
                  .arg(rotate)
                  .toUtf8());
    ini.close();

    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    env.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QStringLiteral("1"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    compositor.setProcessEnvironment(env);
    // phoc's diagnostics go to a file: through a pipe, phoc would stop at
    // the first full pipe whenever the test waits on something else.
    const QString log_path = QDir(runtime).filePath(QStringLiteral("phoc.log"));
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    compositor.setStandardOutputFile(log_path);
    compositor.start(QStringLiteral("phoc"), {QStringLiteral("-C"), config});
    if (!compositor.waitForStarted()) {
        failure = QStringLiteral("phoc: %1").arg(compositor.errorString());
        return {};
    }
    const QRegularExpression announced(QStringLiteral("wayland display '([^']+)'"));
    const QDeadlineTimer deadline(start_timeout_ms);
    while (!deadline.hasExpired() && compositor.state() == QProcess::Running) {
        compositor.waitForFinished(100);
        QFile file(log_path);
        if (file.open(QIODevice::ReadOnly))
            log = file.readAll();
        const QRegularExpressionMatch match = announced.match(QString::fromUtf8(log));
        if (match.hasMatch())
            return match.captured(1);
    }
    failure = QStringLiteral("phoc did not come up: %1").arg(QString::fromUtf8(log));
    return {};
}

QRectF fitted(const QRectF &rect, const QSizeF &content_size, const QSizeF &space)
{
    const bool turned = space.height() > space.width();
    const QSizeF shown = turned ? content_size.transposed() : content_size;
    const qreal scale = qMin(space.width() / shown.width(), space.height() / shown.height());
    QTransform transform;
    transform.translate((space.width() - shown.width() * scale) / 2,
                        (space.height() - shown.height() * scale) / 2);
    transform.scale(scale, scale);
    if (turned) {
        // A quarter turn clockwise: the window's top edge along the screen's right edge.
        transform.translate(content_size.height(), 0);
        transform.rotate(90);
    }
    return transform.mapRect(rect);
}
