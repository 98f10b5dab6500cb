// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// The game on a phone's screen, in Phosh's own compositor: phoc, headless,
// with one output shaped like a phone's, its phone defaults (every window
// maximized), Phosh's on-screen keyboard (squeekboard) where it is installed,
// taps from a virtual pointer, and text typed on the on-screen keyboard's
// keys, found on the screen.
// The game is started as a phone's launcher starts it, with no Qt platform
// named, and plays against the real rating server; what the player sees is
// read from screenshots.

#include "constants.h"
#include "game/gamestate.h"
#include "storage/savefile.h"
#include "support/files.h"
#include "support/gamescreen.h"
#include "support/mcepeer.h"
#include "support/phonescreen.h"
#include "support/privatebus.h"
#include "support/screenreading.h"
#include "support/runprogram.h"
#include "support/testhome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

using namespace game_screen;

constexpr int window_timeout_ms = 20000;
constexpr int peer_timeout_ms = 10000;

// More places on the dialogs, in window coordinates.
const QRect terms_text(40, 0, 731, 261);
const QRect submit_cancel(20, 310, 301, 61);
const QRect submit_women_box(370, 210, 411, 51);
// The words "to women" on that box: a check box takes taps on its box and text only.
const QRect submit_women_words(370, 210, 120, 51);
// The captions at the four corners of the scores: "record", "score",
// "world top", "local top".
const QList<QRect> captions = {QRect(0, 50, 201, 31), QRect(0, 120, 201, 51),
                               QRect(580, 50, 221, 31), QRect(590, 120, 201, 51)};

const QRgb caption_grey = qRgb(102, 102, 102);
const QRgb dialog_grey = qRgb(239, 239, 239);
const QRgb white = qRgb(255, 255, 255);

bool near(QRgb pixel, QRgb colour, int tolerance)
{
    return qAbs(qRed(pixel) - qRed(colour)) <= tolerance &&
           qAbs(qGreen(pixel) - qGreen(colour)) <= tolerance &&
           qAbs(qBlue(pixel) - qBlue(colour)) <= tolerance;
}

int pixels_near(const QImage &image, const QRect &area, QRgb colour, int tolerance = 24)
{
    const QRect inside = area & image.rect();
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += near(image.pixel(x, y), colour, tolerance);
    }
    return count;
}

// Dark text, whatever its exact shade after scaling.
int dark_pixels(const QImage &image, const QRect &area)
{
    return pixels_near(image, area, qRgb(40, 40, 40), 60);
}

} // namespace

Q_DECLARE_METATYPE(PhoneOutput)

class TestPhone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void whole_game_by_touch_data();
    void whole_game_by_touch();

private:
    void start_rating_server();
    void start_game(PhoneScreen &screen, const TestHome &home);
    // The rectangle of a window's widget on the screenshot, in physical pixels.
    QRect on_shot(const QRect &widget, const QSize &window) const;
    bool keyboard_visible() const;
    // Taps a point of the screenshot.
    bool tap_shot(const QPoint &physical);
    // Types text into the field after the caption: on the on-screen
    // keyboard's keys, found on the screen, where it runs; else with the
    // virtual keyboard.
    bool type_text(const QString &text, bool on_screen_keyboard, const Reading &caption);
    QPoint on_screen(const QRect &widget, const QSize &window) const;
    bool tap(const QRect &widget, const QSize &window);
    // The first tap: it puts the finger on the screen, and the game learns
    // of the new pointer only while that tap is on its way, so it may miss
    // it. Taps again while the window still shows and the tap has not done
    // its work.
    bool first_tap(const QRect &widget, const QSize &window, const std::function<bool()> &done);
    // The screen shows a dialog of this size whole: its grey at every inner
    // corner of where it is fitted, white screen around it.
    bool shows_dialog(const QImage &shot, const QSize &dialog) const;
    // How many pixels of the game's screen apart the counter's first and
    // last magenta pixels lie along its line.
    int counter_width(const QImage &shot) const;
    // The pixels outside the area that are not white, but for the corner
    // where the pointer rests between taps.
    int coloured_outside(const QImage &shot, const QRect &area) const;
    void save_shot(const QImage &shot, const QString &step) const;

    SystemBus bus;
    SessionBus session_bus;
    McePeer mce{QStringLiteral(MCE_STANDIN)};
    QTemporaryDir work;
    QProcess rating_server;
    QByteArray rating_log;
    QProcess game;
    PhoneScreen *screen = nullptr;
    QString row;
};

void TestPhone::initTestCase()
{
    if (qstrlen(quiverbolt::documents_dir) != 0)
        QSKIP("this build keeps its save file in a fixed folder");
    QStringList missing = {PhoneScreen::missing_tools(), missing_reader()};
    missing.removeAll(QString());
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("not installed: %1").arg(missing.join(QLatin1String(", ")))));
    QVERIFY(work.isValid());
    QVERIFY2(bus.is_running(), qPrintable(bus.error()));
    QVERIFY2(session_bus.is_running(), qPrintable(session_bus.error()));
    QVERIFY(mce.start());
    start_rating_server();
}

void TestPhone::cleanupTestCase()
{
    if (rating_server.state() == QProcess::Running) {
        rating_server.terminate();
        rating_server.waitForFinished();
    }
}

void TestPhone::cleanup()
{
    if (game.state() != QProcess::NotRunning) {
        game.terminate();
        if (!game.waitForFinished(5000)) {
            game.kill();
            game.waitForFinished();
        }
    }
    delete screen;
    screen = nullptr;
}

void TestPhone::start_rating_server()
{
    QVERIFY2(start_game_rating_server(rating_server, QStringLiteral(RATING_SERVER),
                                      work.filePath(QStringLiteral("rating.db")), &rating_log,
                                      peer_timeout_ms),
             rating_log.constData());
}

void TestPhone::start_game(PhoneScreen &phone, const TestHome &home)
{
    // As a phone's launcher starts it: no Qt platform named, no X display.
    QProcessEnvironment env = phone.session(home.environment());
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(QUIVERBOLT_PLUGINS));
    env.insert(QStringLiteral("QUIVERBOLT_ACCEL_TRACE"),
               QStringLiteral(QUIVERBOLT_TRACES_DIR "/vigorous.trace"));
    // The trace plays only where the machine has no accelerometer of its own.
    env.insert(QStringLiteral("QUIVERBOLT_IIO_ROOT"),
               work.filePath(QStringLiteral("no-iio-devices")));
    game.setProcessEnvironment(env);
    game.setWorkingDirectory(work.path());
    game.setProcessChannelMode(QProcess::ForwardedChannels);
    game.start(QStringLiteral(QUIVERBOLT_BINARY), QStringList());
    QVERIFY(game.waitForStarted());
}

bool TestPhone::keyboard_visible() const
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("sm.puri.OSK0"), QStringLiteral("/sm/puri/OSK0"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("sm.puri.OSK0") << QStringLiteral("Visible");
    // Waited for with the event loop running: squeekboard answers only
    // while phoc runs, and phoc only while this process reads its output.
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(get, peer_timeout_ms);
    if (!QTest::qWaitFor([&] { return call.isFinished(); }, peer_timeout_ms))
        return false;
    const QDBusMessage reply = call.reply();
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

QRect TestPhone::on_shot(const QRect &widget, const QSize &window) const
{
    const QRectF logical = fitted(widget, window, screen->output().logical());
    const qreal scale = screen->output().scale;
    return QRectF(logical.topLeft() * scale, logical.size() * scale).toAlignedRect();
}

QPoint TestPhone::on_screen(const QRect &widget, const QSize &window) const
{
    return fitted(widget, window, screen->output().logical()).center().toPoint();
}

bool TestPhone::tap_shot(const QPoint &physical)
{
    return screen->tap(physical / screen->output().scale);
}

bool TestPhone::type_text(const QString &text, bool on_screen_keyboard, const Reading &caption)
{
    if (!on_screen_keyboard) {
        // This session has no on-screen keyboard: a virtual one types instead.
        return screen->type(text);
    }
    QString error;
    const QList<ScreenKey> keys = keyboard_keys(screen->screenshot(), &error);
    if (keys.isEmpty() ||
        !tap_keys(keys, text, [this](const QPoint &at) { return tap_shot(at); }, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    // The keyboard sends its keys a while after their taps: typed once the
    // text shows in the field, as a person typing watches it come.
    QImage shot;
    const bool shown = QTest::qWaitFor(
        [&] { return field_reads(shot = screen->screenshot(), caption, text); }, peer_timeout_ms);
    if (!shown) {
        save_shot(shot, QStringLiteral("typed"));
        qWarning("\"%s\" does not show in the field", qPrintable(text));
    }
    return shown;
}

bool TestPhone::tap(const QRect &widget, const QSize &window)
{
    return screen->tap(on_screen(widget, window));
}

bool TestPhone::first_tap(const QRect &widget, const QSize &window,
                          const std::function<bool()> &done)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!tap(widget, window))
            return false;
        if (QTest::qWaitFor(done, 2000))
            return true;
        if (!shows_dialog(screen->screenshot(), window))
            return false;
    }
    return false;
}

bool TestPhone::shows_dialog(const QImage &shot, const QSize &dialog) const
{
    if (shot.isNull())
        return false;
    const QRect area = on_shot(QRect(QPoint(0, 0), dialog), dialog);
    if (!shot.rect().contains(area.adjusted(0, 0, -1, -1)))
        return false;
    const QRect inner = area.adjusted(4, 4, -4, -4);
    for (const QPoint &corner :
         {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()}) {
        if (!near(shot.pixel(corner), dialog_grey, 4))
            return false;
    }
    // The white around it, where there is room for any.
    const QRect outer = area.adjusted(-3, -3, 3, 3);
    for (const QPoint &outside :
         {QPoint(area.center().x(), outer.top()), QPoint(area.center().x(), outer.bottom()),
          QPoint(outer.left(), area.center().y()), QPoint(outer.right(), area.center().y())}) {
        if (shot.rect().contains(outside) && shot.pixel(outside) != white)
            return false;
    }
    return true;
}

int TestPhone::counter_width(const QImage &shot) const
{
    const QRect area = on_shot(counter, main_size) & shot.rect();
    QRect drawn;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(shot.pixel(x, y), counter_magenta, 24))
                drawn |= QRect(x, y, 1, 1);
        }
    }
    const QSize logical = screen->output().logical();
    const bool turned = logical.height() > logical.width();
    const qreal shown = turned ? area.height() : area.width();
    return int((turned ? drawn.height() : drawn.width()) * counter.width() / shown);
}

int TestPhone::coloured_outside(const QImage &shot, const QRect &area) const
{
    const int pointer = 32 * screen->output().scale;
    const QRect resting(shot.width() - pointer, shot.height() - pointer, pointer, pointer);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QPoint at(x, y);
            count += !area.contains(at) && !resting.contains(at) && shot.pixel(at) != white;
        }
    }
    return count;
}

void TestPhone::save_shot(const QImage &shot, const QString &step) const
{
    shot.save(QStringLiteral(QUIVERBOLT_BUILD_DIR "/tests/phone_%1_%2.png").arg(row, step));
}

void TestPhone::whole_game_by_touch_data()
{
    QTest::addColumn<PhoneOutput>("output");
    QTest::addColumn<QString>("player");
    // Whether Phosh's on-screen keyboard runs in the session, where installed.
    QTest::addColumn<bool>("with_keyboard");
    // Small letters: the keyboard's letters' view types them.
    QTest::newRow("pinephone_portrait") << PhoneOutput{QSize(720, 1440), 2, 0} << "pine upright"
                                        << true;
    QTest::newRow("pinephone_landscape") << PhoneOutput{QSize(720, 1440), 2, 90} << "pine sideways"
                                         << true;
    QTest::newRow("1080x2340_portrait") << PhoneOutput{QSize(1080, 2340), 3, 0} << "tall phone"
                                        << false;
}

void TestPhone::whole_game_by_touch()
{
    QFETCH(PhoneOutput, output);
    QFETCH(QString, player);
    QFETCH(bool, with_keyboard);
    row = QString::fromLatin1(QTest::currentDataTag());
    const QString town = QStringLiteral("espoo");

    screen = new PhoneScreen(output, QStringLiteral(WAYLAND_TAP));
    QVERIFY2(screen->is_running(), qPrintable(screen->error()));
    const bool on_screen_keyboard = with_keyboard && screen->start_on_screen_keyboard();
    if (on_screen_keyboard) {
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                     QStringLiteral("sm.puri.OSK0")),
                                 peer_timeout_ms);
    }
    TestHome home;
    start_game(*screen, home);

    // First start: the terms, whole, both answers within reach, drawn before
    // any pointer comes: a phone has none.
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(shows_dialog(shot = screen->screenshot(), terms_size),
                             window_timeout_ms);
    save_shot(shot, QStringLiteral("terms"));
    for (const QRect &part : {terms_no, terms_yes, terms_text})
        QVERIFY2(dark_pixels(shot, on_shot(part, terms_size)) > 50, "a part of the terms is blank");
    QVERIFY(!QFile::exists(home.save_path()));
    QVERIFY(first_tap(terms_yes, terms_size, [&] { return QFile::exists(home.save_path()); }));
    QTRY_COMPARE_WITH_TIMEOUT(read_file(home.save_path()), first_run_document(), peer_timeout_ms);

    // Straight into the game, in the same window: the main screen, whole,
    // with no further tap: the counter, both buttons, the captions at its corners.
    QTRY_VERIFY_WITH_TIMEOUT(pixels_near(shot = screen->screenshot(), on_shot(counter, main_size),
                                         counter_magenta) > 100,
                             window_timeout_ms);
    for (const QRect &button : {submit_record, restart_game})
        QVERIFY2(pixels_near(shot, on_shot(button, main_size), link_green) > 100,
                 "a button of the main screen is not shown");
    for (const QRect &caption : captions)
        QVERIFY2(pixels_near(shot, on_shot(caption, main_size), caption_grey) > 30,
                 "a caption of the main screen is not shown");
    // Nothing is drawn off the game's screen: the screen around it is white.
    QCOMPARE(coloured_outside(shot, on_shot(QRect(QPoint(0, 0), main_size), main_size)), 0);

    // The counter keeps the power by touch, once the shaking shows on it
    // (wider than the single "0" it starts with); "restart game" zeroes the score.
    QTRY_VERIFY_WITH_TIMEOUT(counter_width(screen->screenshot()) > 150, window_timeout_ms);
    QVERIFY(tap(counter, main_size));
    QTRY_VERIFY_WITH_TIMEOUT(load(read_file(home.save_path())).state.your_top > 0, peer_timeout_ms);
    const int record = load(read_file(home.save_path())).state.your_top;
    save_shot(screen->screenshot(), QStringLiteral("main"));
    QVERIFY(tap(restart_game, main_size));
    QTRY_VERIFY_WITH_TIMEOUT(read_file(home.save_path()).contains("<current_top>0</current_top>"),
                             peer_timeout_ms);
    QCOMPARE(load(read_file(home.save_path())).state.your_top, record);

    // The Submit dialog, whole.
    const int hint_green =
        pixels_near(screen->screenshot(), on_shot(tip_view, main_size), link_green);
    QVERIFY(tap(submit_record, main_size));
    QTRY_VERIFY_WITH_TIMEOUT(shows_dialog(shot = screen->screenshot(), submit_size),
                             window_timeout_ms);
    for (const QRect &part : {submit_ok, submit_cancel, submit_record_box, submit_women_box})
        QVERIFY2(dark_pixels(shot, on_shot(part, submit_size)) > 30,
                 "a part of the Submit dialog is blank");
    const QStringList typing_words = {QStringLiteral("Name"), QStringLiteral("Location"),
                                      QStringLiteral("OK")};
    const QList<Reading> untyped = read_words(shot, typing_words);
    for (const Reading &word : untyped)
        QVERIFY2(word.found, "a caption or OK is not read on the Submit dialog");
    // A first start offers the record, which is what the player sends, to
    // the women's rating.
    QVERIFY(tap(submit_women_words, submit_size));

    // At the tap of the name field the keyboard comes up, and the dialog
    // makes room for it: the fields' captions, the fields and OK above the
    // keyboard, reading the same way up as its keys, no smaller than before.
    QVERIFY(tap(submit_name, submit_size));
    const int tall = screen->output().logical().height() * screen->output().scale;
    int top = tall;
    if (on_screen_keyboard) {
        QTRY_VERIFY_WITH_TIMEOUT(keyboard_visible(), window_timeout_ms);
        QTRY_VERIFY_WITH_TIMEOUT((top = PhoneScreen::keyboard_top(screen->screenshot())) <
                                     tall * 3 / 4,
                                 window_timeout_ms);
    }
    QList<Reading> typing;
    const auto typing_shown = [&] {
        shot = screen->screenshot();
        typing = read_words(shot.copy(0, 0, shot.width(), top), typing_words, {0});
        return std::all_of(typing.cbegin(), typing.cend(),
                           [](const Reading &word) { return word.found; });
    };
    const bool shown = QTest::qWaitFor(typing_shown, window_timeout_ms);
    save_shot(shot, QStringLiteral("keyboard"));
    QVERIFY2(shown, "a caption or OK is not read upright above the keyboard");
    for (int i = 0; i < typing.size(); ++i) {
        // A pixel of rounding either way.
        QVERIFY2(typing.at(i).height() >= untyped.at(i).height() - 1,
                 qPrintable(QStringLiteral("\"%1\" %2 pixels tall, %3 before the keyboard")
                                .arg(typing_words.at(i))
                                .arg(typing.at(i).height())
                                .arg(untyped.at(i).height())));
    }
    QVERIFY2(!typing.at(0).field.isNull() && !typing.at(1).field.isNull(),
             "a field is not beside its caption");

    QVERIFY(type_text(player, on_screen_keyboard, typing.at(0)));
    QVERIFY(tap_shot(typing.at(1).field));
    QVERIFY(type_text(town, on_screen_keyboard, typing.at(1)));
    QCOMPARE(keyboard_visible(), on_screen_keyboard);
    save_shot(screen->screenshot(), QStringLiteral("submit"));
    QVERIFY(tap_shot(typing.at(2).box.center()));
    // The keyboard goes away with the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(!keyboard_visible(), window_timeout_ms);

    // The rating server's answer is stored and its message shown as the link.
    QTRY_VERIFY2_WITH_TIMEOUT(load(read_file(home.save_path())).state.world_top > 0,
                              read_file(home.save_path()).constData(), peer_timeout_ms);
    const QByteArray stored = read_file(home.save_path());
    const Loaded answered = load(stored);
    QCOMPARE(answered.state.name, player);
    QCOMPARE(answered.state.location, town);
    QCOMPARE(answered.state.tosend, 1);
    QCOMPARE(answered.state.sex, QStringLiteral("w"));
    QVERIFY2(stored.contains("/rating/w?"), stored.constData());
    QVERIFY(!answered.state.message.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(pixels_near(shot = screen->screenshot(), on_shot(tip_view, main_size),
                                         link_green) > hint_green + 100,
                             peer_timeout_ms);
    save_shot(shot, QStringLiteral("reply"));
    QVERIFY(game.state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TestPhone)
#include "tst_phone.moc"
