// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// The game in a phone's whole session: Phosh's compositor, the shell and its
// on-screen keyboard, headless, with a PinePhone's screen. The seat has what
// a phone's has, buttons and no pointer, until the test has looked at the
// screen; then a finger (a virtual pointer) taps, and text is typed on the
// on-screen keyboard's keys, found on the screen. The game comes from its
// own package, unpacked and seen by the shell as installed, and is started
// from the shell's app grid; it plays against the real rating server.

#include "constants.h"
#include "support/files.h"
#include "support/gamescreen.h"
#include "support/mcepeer.h"
#include "support/phonesession.h"
#include "support/privatebus.h"
#include "support/runprogram.h"
#include "support/testhome.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

using namespace game_screen;

constexpr int window_timeout_ms = 30000;
constexpr int peer_timeout_ms = 15000;
// The rating's answer, from a game that three programs of the session and
// the test's reading of the screen share two cores with.
constexpr int answer_timeout_ms = 60000;

} // namespace

Q_DECLARE_METATYPE(PhoneOutput)

class TestPhoneSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void keys_found_on_the_screen_type_into_the_shell();
    void whole_game_from_the_app_grid_by_touch_data();
    void whole_game_from_the_app_grid_by_touch();

private:
    void unpack_package();
    // Where a widget of the game's window is on the screen now, in logical pixels.
    QPoint on_screen(const QRect &widget, const QSize &window);
    bool tap_word(const QString &word);
    // Waits until the screen shows word, and keeps what it showed in shot.
    bool wait_for_word(const QString &word, QImage &shot, int timeout_ms = window_timeout_ms);
    bool type_into_field(const QString &label, const QString &text);
    void save_shot(const QImage &shot, const QString &step) const;

    SystemBus bus;
    McePeer mce{QStringLiteral(MCE_STANDIN)};
    QTemporaryDir work;
    QString package_root;
    QProcess rating_server;
    QByteArray rating_log;
    PhoneSession *session = nullptr;
    QString row;
};

void TestPhoneSession::initTestCase()
{
    if (qstrlen(quiverbolt::documents_dir) != 0)
        QSKIP("this build keeps its save file in a fixed folder");
    QString missing = PhoneSession::missing_tools();
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
        missing += QStringLiteral(" dpkg-deb");
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("not installed: %1").arg(missing)));
    QVERIFY(work.isValid());
    QVERIFY2(bus.is_running(), qPrintable(bus.error()));
    QVERIFY(mce.start());
    QVERIFY2(start_game_rating_server(rating_server, QStringLiteral(RATING_SERVER),
                                      work.filePath(QStringLiteral("rating.db")), &rating_log,
                                      peer_timeout_ms),
             rating_log.constData());
}

void TestPhoneSession::cleanupTestCase()
{
    if (rating_server.state() == QProcess::Running) {
        rating_server.terminate();
        rating_server.waitForFinished();
    }
}

void TestPhoneSession::cleanup()
{
    // The game, started by the shell, ends with the compositor it shows on.
    delete session;
    session = nullptr;
}

void TestPhoneSession::unpack_package()
{
    if (!package_root.isEmpty())
        return;
    // The game's own package, from this build, as a phone installs it.
    const QString out = work.filePath(QStringLiteral("out"));
    const Run cpack = run(QStringLiteral(QUIVERBOLT_CPACK),
                          {QStringLiteral("--config"), QStringLiteral(QUIVERBOLT_CPACK_CONFIG),
                           QStringLiteral("-B"), out},
                          300000);
    QVERIFY2(cpack.exit_code == 0, cpack.output.constData());
    const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString root = work.filePath(QStringLiteral("root"));
    const Run unpack =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), QDir(out).filePath(debs.first()), root});
    QVERIFY2(unpack.exit_code == 0, unpack.output.constData());
    package_root = root;
}

QPoint TestPhoneSession::on_screen(const QRect &widget, const QSize &window)
{
    // The game's window is maximized between the shell's top bar and
    // whatever is at the bottom (the keyboard, when up): both drawn dark,
    // where the game's windows are white and light grey.
    const QImage shot = session->still_screenshot();
    int top = 0;
    while (top < shot.height() && qGray(shot.pixel(1, top)) < 80)
        ++top;
    const int scale = session->output().scale;
    const QRect area(QPoint(0, top / scale),
                     QPoint(shot.width() / scale, PhoneScreen::keyboard_top(shot) / scale));
    return area.topLeft() + fitted(widget, window, area.size()).center().toPoint();
}

bool TestPhoneSession::tap_word(const QString &word)
{
    const Reading reading = read_word(session->still_screenshot(), word);
    return reading.found && session->tap(reading.box.center() / session->output().scale);
}

bool TestPhoneSession::wait_for_word(const QString &word, QImage &shot, int timeout_ms)
{
    // Reading the screen takes a while: the wait is on a clock, not on tries.
    return QTest::qWaitFor(
        [&] { return read_word(shot = session->screenshot(), word).found; }, timeout_ms);
}

bool TestPhoneSession::type_into_field(const QString &label, const QString &text)
{
    const Reading reading = read_word(session->still_screenshot(), label);
    if (!reading.found || reading.field.isNull()) {
        qWarning("no field beside \"%s\" on the screen", qPrintable(label));
        return false;
    }
    if (!session->tap(reading.field / session->output().scale))
        return false;
    // The keyboard comes up at the first tap of the field, and the dialog
    // reads upright above it.
    if (!QTest::qWaitFor([this] { return session->keyboard_visible(); }, peer_timeout_ms)) {
        qWarning("no keyboard for the field beside \"%s\"", qPrintable(label));
        return false;
    }
    QImage shot;
    Reading upright;
    const auto above_keyboard = [&] {
        shot = session->still_screenshot();
        upright = read_word(shot.copy(0, 0, shot.width(), PhoneScreen::keyboard_top(shot)), label, {0});
        return upright.found && !upright.field.isNull();
    };
    const bool shown = QTest::qWaitFor(above_keyboard, window_timeout_ms);
    save_shot(shot, QStringLiteral("typing_") + label.toLower());
    if (!shown) {
        qWarning("\"%s\" and its field do not read upright above the keyboard", qPrintable(label));
        return false;
    }
    if (!session->type_on_keyboard(text)) {
        qWarning("%s", qPrintable(session->error()));
        return false;
    }
    // The keyboard sends its keys a while after their taps.
    if (!QTest::qWaitFor([&] { return field_reads(shot = session->screenshot(), upright, text); },
                         peer_timeout_ms)) {
        save_shot(shot, QStringLiteral("typed_") + label.toLower());
        qWarning("\"%s\" does not show in the field", qPrintable(text));
        return false;
    }
    return true;
}

void TestPhoneSession::save_shot(const QImage &shot, const QString &step) const
{
    shot.save(QStringLiteral(QUIVERBOLT_BUILD_DIR "/tests/phone_session_%1_%2.png").arg(row, step));
}

void TestPhoneSession::keys_found_on_the_screen_type_into_the_shell()
{
    row = QStringLiteral("shell");
    session = new PhoneSession(PhoneOutput{QSize(720, 1440), 2, 0}, QStringLiteral(WAYLAND_TAP));
    QVERIFY2(session->is_running(), qPrintable(session->error()));
    QVERIFY(!session->has_finger());
    QVERIFY(!session->keyboard_visible());

    // The shell's search field asks for the keyboard through the
    // compositor's text input, at the first tap.
    QImage shot;
    QVERIFY2(wait_for_word(QStringLiteral("Search"), shot, window_timeout_ms), "no \"Search\" on the screen");
    save_shot(shot, QStringLiteral("overview"));
    // The typed text comes where the field's placeholder is; read along
    // that line only, inside the frame the field gets with the focus.
    const QRect placeholder = read_word(shot, QStringLiteral("Search"), {0}).box;
    const QRect line(0, placeholder.top() - placeholder.height() / 2, shot.width(),
                     placeholder.height() * 2);
    // The first tap of a fresh finger may reach the shell before it knows
    // of the finger: a person taps again.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        QVERIFY(tap_word(QStringLiteral("Search")));
        shown = QTest::qWaitFor([this] { return session->keyboard_visible(); }, peer_timeout_ms / 3);
    }
    save_shot(session->screenshot(), QStringLiteral("tapped"));
    QVERIFY2(shown, "no keyboard at the tap of the search field");
    const QList<ScreenKey> keys = session->keys();
    QStringList labels;
    for (const ScreenKey &key : keys)
        labels << key.label.toLower();
    save_shot(session->screenshot(), QStringLiteral("keyboard"));
    // Every letter has its key, once.
    for (char letter = 'a'; letter <= 'z'; ++letter)
        QVERIFY2(labels.count(QString(QLatin1Char(letter))) == 1, qPrintable(labels.join(' ')));

    QVERIFY2(session->type_on_keyboard(QStringLiteral("quiver")), qPrintable(session->error()));
    // The text cursor right after the word may read as one more letter of it.
    const bool typed = QTest::qWaitFor(
        [&] {
            shot = session->screenshot();
            const QList<ScreenWord> words = screen_words(shot.copy(line));
            return std::any_of(words.cbegin(), words.cend(), [](const ScreenWord &word) {
                return word.text.startsWith(QLatin1String("quiver"), Qt::CaseInsensitive);
            });
        },
        peer_timeout_ms);
    save_shot(shot, QStringLiteral("search"));
    QVERIFY2(typed, "no \"quiver\" on the screen");
}

void TestPhoneSession::whole_game_from_the_app_grid_by_touch_data()
{
    QTest::addColumn<PhoneOutput>("output");
    QTest::addColumn<QString>("player");
    QTest::addColumn<QString>("town");
    QTest::newRow("pinephone_upright") << PhoneOutput{QSize(720, 1440), 2, 0} << "pine upright"
                                       << "espoo";
    QTest::newRow("pinephone_sideways") << PhoneOutput{QSize(720, 1440), 2, 90} << "pine sideways"
                                        << "oulu";
}

void TestPhoneSession::whole_game_from_the_app_grid_by_touch()
{
    QFETCH(PhoneOutput, output);
    QFETCH(QString, player);
    QFETCH(QString, town);
    row = QString::fromLatin1(QTest::currentDataTag());
    unpack_package();
    if (QTest::currentTestFailed())
        return;

    // The shell, and so the game it starts, runs in the player's home with
    // the recorded shaking in place of an accelerometer.
    TestHome home;
    QProcessEnvironment env = home.environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QT_PLUGIN_PATH"));
    env.insert(QStringLiteral("QUIVERBOLT_ACCEL_TRACE"),
               QStringLiteral(QUIVERBOLT_TRACES_DIR "/vigorous.trace"));
    env.insert(QStringLiteral("QUIVERBOLT_IIO_ROOT"),
               work.filePath(QStringLiteral("no-iio-devices")));
    session = new PhoneSession(output, QStringLiteral(WAYLAND_TAP), env, package_root);
    QVERIFY2(session->is_running(), qPrintable(session->error()));

    // The game is in the app grid, under its name; a tap starts it.
    QImage shot = session->screenshot();
    save_shot(shot, QStringLiteral("grid"));
    QVERIFY2(!session->has_finger(), "a pointer is on the seat before the test looked");
    // The first tap of a fresh finger may reach the shell before it knows
    // of the finger: tapped again while the grid still shows.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        QVERIFY2(tap_word(QStringLiteral("QuiverBolt")), "the game is not in the app grid");
        started = QTest::qWaitFor(
            [&] { return !read_word(session->screenshot(), QStringLiteral("QuiverBolt")).found; },
            5000);
    }
    QVERIFY2(started, "a tap on the game's icon leaves the app grid as it was");

    // First start: the terms; the game starts straight after they are accepted.
    QVERIFY2(wait_for_word(QStringLiteral("agree"), shot, window_timeout_ms), "no \"agree\" on the screen");
    save_shot(shot, QStringLiteral("terms"));
    QVERIFY(!QFile::exists(home.save_path()));
    // "agree" is in the terms' text too: the button is tapped where it is.
    QVERIFY(session->tap(on_screen(terms_yes, terms_size)));
    QTRY_COMPARE_WITH_TIMEOUT(read_file(home.save_path()), first_run_document(), peer_timeout_ms);

    // The shaking shows on the counter, and a tap keeps the score.
    QVERIFY2(wait_for_word(QStringLiteral("restart"), shot, window_timeout_ms), "no \"restart\" on the screen");
    QVERIFY(QTest::qWaitFor(
        [&] {
            return session->tap(on_screen(counter, main_size)) &&
                   load(read_file(home.save_path())).state.your_top > 0;
        },
        peer_timeout_ms));
    save_shot(session->screenshot(), QStringLiteral("main"));

    // The Submit dialog: name and town typed on the on-screen keyboard's keys.
    QVERIFY(session->tap(on_screen(submit_record, main_size)));
    QVERIFY2(wait_for_word(QStringLiteral("Location"), shot, window_timeout_ms), "no \"Location\" on the screen");
    save_shot(shot, QStringLiteral("submit"));
    QVERIFY(type_into_field(QStringLiteral("Name"), player));
    QVERIFY(type_into_field(QStringLiteral("Location"), town));
    save_shot(session->screenshot(), QStringLiteral("typed"));
    // Read again on a fresh screenshot where a reading missed it (the
    // fields' cursors blink).
    QVERIFY(QTest::qWaitFor([this] { return tap_word(QStringLiteral("OK")); }, peer_timeout_ms));
    QTRY_VERIFY_WITH_TIMEOUT(!session->keyboard_visible(), peer_timeout_ms);

    // The rating server's answer is stored.
    QTRY_VERIFY2_WITH_TIMEOUT(load(read_file(home.save_path())).state.world_top > 0,
                              read_file(home.save_path()).constData(), answer_timeout_ms);
    const Loaded answered = load(read_file(home.save_path()));
    QCOMPARE(answered.state.name, player);
    QCOMPARE(answered.state.location, town);
    QVERIFY(!answered.state.message.isEmpty());
    save_shot(session->screenshot(), QStringLiteral("reply"));
}

QTEST_GUILESS_MAIN(TestPhoneSession)
#include "tst_phone_session.moc"
