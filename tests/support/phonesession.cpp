// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "support/phonesession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QVariant>

namespace {

// Bounds each wait for the session to come up: each D-Bus name the constructor waits for, and the
// shell's first drawing.
constexpr int start_timeout_ms = 30000;
constexpr int tool_timeout_ms = 15000;

const QString shell_program = QStringLiteral("/usr/libexec/phosh");
const QString keyboard_name = QStringLiteral("sm.puri.OSK0");
const QString keyboard_path = QStringLiteral("/sm/puri/OSK0");
// A name the shell takes on the session bus once it is up.
const QString shell_name = QStringLiteral("org.gnome.ScreenSaver");

// missing_tools() looks each of these up on PATH, including ones a given session may never start,
// such as unshare when there is no overlay.
const QStringList needed_tools = {QStringLiteral("phoc"),        QStringLiteral("squeekboard"),
                                  QStringLiteral("grim"),        QStringLiteral("wtype"),
                                  QStringLiteral("dbus-daemon"), QStringLiteral("gsettings"),
                                  QStringLiteral("unshare"),     QStringLiteral("tesseract")};

// True once something but black is on the screen.
bool drawn(const QImage &shot)
{
    // A null image, as from a failed grim, counts as nothing drawn.
    if (shot.isNull())
        return false;
    // Samples every fourth pixel each way, so any drawn area at least 4 by 4 pixels is hit: a 720
    // by 1440 shot costs 180 times 360, or 64800 reads.
    for (int y = 0; y < shot.height(); y += 4) {
        for (int x = 0; x < shot.width(); x += 4) {
            // The mask drops the alpha byte, so only colour counts, and an opaque black frame
            // reads as empty.
            if ((shot.pixel(x, y) & 0xffffff) != 0)
                return true;
        }
    }
    return false;
}

} // namespace

// Returns the missing names joined by commas, such as "grim, wtype"; the shell is looked for at
// its fixed path, not on PATH.
QString PhoneSession::missing_tools()
{
    QStringList missing;
    for (const QString &tool : needed_tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    if (!QFileInfo(shell_program).isExecutable())
        missing << shell_program;
    return missing.join(QLatin1String(", "));
}

// Each step needs the ones before it. On any failure, failure is set, running stays false and
// later steps never start; the destructor stops whatever did start.
PhoneSession::PhoneSession(const PhoneOutput &output, const QString &tap, const QProcessEnvironment &environment,
                           const QString &usr_overlay)
    : shape(output), tap_tool(tap)
{
    if (!runtime.isValid()) {
        failure = QStringLiteral("no runtime folder");
        return;
    }
    // Owner-only access, as the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The bus comes first because its address goes into the environment of every program started
    // below.
    bus = std::make_unique<PrivateBus>(PrivateBus::Kind::Session);
    if (!bus->is_running()) {
        failure = bus->error();
        return;
    }
    // Every program starts from base. With the keyfile backend, settings live under the runtime
    // folder's config, so gsettings here and the shell later share one store. No display of the
    // host is carried in; session() adds this compositor's.
    QProcessEnvironment base = environment;
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.filePath(QStringLiteral("config")));
    base.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    base.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("Phosh:GNOME"));
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    base.remove(QStringLiteral("DISPLAY"));

    // The on-screen keyboard is on, as on a phone.
    QProcess settings;
    // Done before the shell and squeekboard start, so both see the setting from the outset.
    if (!start(settings, QStringLiteral("gsettings"),
               {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.a11y.applications"),
                QStringLiteral("screen-keyboard-enabled"), QStringLiteral("true")},
               base) ||
        !settings.waitForFinished(tool_timeout_ms) || settings.exitCode() != 0) {
        failure = QStringLiteral("gsettings failed");
        return;
    }

    // On failure, start_phoc has already filled in failure and log.
    display = start_phoc(compositor, output, runtime.path(), base, log, failure);
    if (display.isEmpty())
        return;

    // The seat, with the phone's buttons on it and no pointer.
    if (!make_seat(tap_tool, session(base))) {
        failure = QStringLiteral("the compositor gave no seat");
        return;
    }
    // wtype joins the seat made just above. With its long -s sleep it stays connected without
    // typing, keeping a keyboard device on the seat.
    if (!start(buttons, QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("86400000")},
               session(base)))
        return;

    // The shell, seeing an unpacked package as installed where there is one.
    QString program = shell_program;
    QStringList arguments = {QStringLiteral("-U")};
    if (!usr_overlay.isEmpty()) {
        // sh gets usr_overlay as $0. For a folder pkg this mounts lowerdir=pkg/usr:/usr, where the
        // package's files hide the system's. exec then has phosh take the place of sh, with the
        // overlay in view.
        program = QStringLiteral("unshare");
        // Its mounts stay its own: private from / down where / is a mount
        // point; inside a chroot, whose / is none, the chroot's own
        // namespace keeps them.
        arguments = QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                QStringLiteral("unchanged"), QStringLiteral("sh"),
                                QStringLiteral("-c"),
                                QStringLiteral("mount --make-rprivate / 2>/dev/null; "
                                               "mount -t overlay overlay -o \"lowerdir=$0/usr:/usr\" "
                                               "/usr && exec %1 -U")
                                    .arg(shell_program),
                                usr_overlay};
    }
    // start() sets failure when a launch fails. A launch says nothing about readiness, which the
    // name waits below check.
    if (!start(shell, program, arguments, session(base)) ||
        !start(keyboard, QStringLiteral("squeekboard"), {}, session(base)))
        return;
    // The shell is waited for first, and each wait has its own 30 s bound, so together they may
    // take up to a minute.
    if (!wait_for_name(shell_name, start_timeout_ms) ||
        !wait_for_name(keyboard_name, start_timeout_ms)) {
        failure = QStringLiteral("phosh or squeekboard did not come up");
        return;
    }
    // The deadline is only checked between attempts, and each still_screenshot() may itself take
    // up to 5 s, so the wait can run that much past 30 s.
    const QDeadlineTimer drawing(start_timeout_ms);
    while (!drawn(still_screenshot())) {
        if (drawing.hasExpired()) {
            failure = QStringLiteral("phosh drew nothing");
            return;
        }
        QTest::qWait(100);
    }
    running = true;
}

PhoneSession::~PhoneSession()
{
    // Clients stop first and the compositor last, so each client ends while its compositor still
    // runs. Each gets 5 s after terminate() before it is killed.
    for (QProcess *process : {&finger, &keyboard, &shell, &buttons, &compositor}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

QString PhoneSession::error() const
{
    // Only the last 4000 bytes of the log follow the reason: the part nearest the failure.
    return failure + QStringLiteral("\n") + QString::fromUtf8(log.right(4000));
}

bool PhoneSession::start(QProcess &process, const QString &program, const QStringList &arguments,
                         const QProcessEnvironment &environment)
{
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(runtime.path());
    // For these three, stdout and stderr go together into log. Any other program started here
    // forwards stderr to the test's own.
    if (&process == &shell || &process == &keyboard ||
        &process == &buttons) {
        // Their diagnostics, kept for when something goes wrong.
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, [this, &process] {
            log += process.readAll();
            // Once the log passes 1 MiB (1048576 bytes), only its newest 512 KiB are kept, so a
            // chatty program cannot grow it without end.
            if (log.size() > 1 << 20)
                log = log.right(1 << 19);
        });
    } else {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    process.start(program, arguments);
    // Waits only until the process has launched, not until it is ready.
    if (!process.waitForStarted()) {
        failure = QStringLiteral("%1: %2").arg(program, process.errorString());
        return false;
    }
    return true;
}

bool PhoneSession::wait_for_name(const QString &name, int timeout_ms) const
{
    // Qt reuses a connection already made under the same name, so this and keyboard_visible()
    // share one connection per session object. It is made by address, not through the standard
    // session bus.
    QDBusConnection connection = QDBusConnection::connectToBus(
        bus->address(), QStringLiteral("phone-session-%1").arg(quintptr(this)));
    const QDeadlineTimer deadline(timeout_ms);
    bool owned = false;
    // Polls every 50 ms. The loop ends when the name is owned, the connection is lost or the
    // deadline passes, and only the first case returns true.
    while (connection.isConnected() &&
           !(owned = connection.interface()->isServiceRegistered(name).value()) &&
           !deadline.hasExpired())
        QTest::qWait(50);
    return owned;
}

QProcessEnvironment PhoneSession::session(QProcessEnvironment environment) const
{
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), display);
    // Empty when the constructor stopped before the bus existed.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       bus ? bus->address() : QString());
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("Phosh:GNOME"));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

QImage PhoneSession::screenshot()
{
    // Every shot overwrites screen.png in the runtime folder.
    return grab_screen(session(QProcessEnvironment::systemEnvironment()),
                       runtime.filePath(QStringLiteral("screen.png")));
}

QImage PhoneSession::still_screenshot(int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    QImage last = screenshot();
    while (!deadline.hasExpired()) {
        QTest::qWait(100);
        QImage next = screenshot();
        // Two equal shots 100 ms apart mean the screen holds still; comparing QImage values
        // compares their pixels.
        if (next == last)
            break;
        last = next;
    }
    // Past the deadline this is the latest shot, whether still or not.
    return last;
}

bool PhoneSession::tap(const QPoint &at)
{
    // No display means the compositor never came up, so there is nothing to tap.
    if (display.isEmpty())
        return false;
    // The finger starts on the first tap, and again if it has exited since. It is given the
    // logical screen size, matching the points tap() receives.
    if (finger.state() == QProcess::NotRunning) {
        if (!start_finger(finger, tap_tool, session(QProcessEnvironment::systemEnvironment()),
                          shape.logical())) {
            failure = QStringLiteral("wayland_tap did not come up");
            return false;
        }
    }
    return finger_tap(finger, at);
}

bool PhoneSession::keyboard_visible() const
{
    if (!bus)
        return false;
    QDBusConnection connection = QDBusConnection::connectToBus(
        bus->address(), QStringLiteral("phone-session-%1").arg(quintptr(this)));
    QDBusInterface osk(keyboard_name, keyboard_path, keyboard_name, connection);
    // isValid() fails while no one owns squeekboard's name, and that reads as not visible.
    return osk.isValid() && osk.property("Visible").toBool();
}

QList<ScreenKey> PhoneSession::keys()
{
    QString why;
    const QList<ScreenKey> found = keyboard_keys(still_screenshot(), &why);
    // failure is only touched when no key was found.
    if (found.isEmpty())
        failure = why;
    return found;
}

QPoint PhoneSession::to_logical(const QPoint &physical) const
{
    // QPoint division rounds to the nearest pixel: with scale 2, physical (701, 1300) becomes
    // (351, 650).
    return physical / shape.scale;
}

bool PhoneSession::type_on_keyboard(const QString &text)
{
    // Asking squeekboard first avoids searching a screenshot that has no keyboard on it.
    if (!keyboard_visible()) {
        failure = QStringLiteral("the on-screen keyboard is not shown");
        return false;
    }
    const QList<ScreenKey> found = keys();
    if (found.isEmpty())
        return false;
    // Keys are found in physical pixels on the shot, and each tap converts them to logical ones.
    // tap_keys writes its own reason into failure.
    return tap_keys(
        found, text, [this](const QPoint &at) { return tap(to_logical(at)); }, &failure);
}
