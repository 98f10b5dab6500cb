// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// Which way the phone's on-screen keyboard is brought up for the game's text
// fields, from what the session reports at start-up.

#include "app/onscreenkeyboard.h"

#include <QVersionNumber>
#include <QtTest>

// Registering KeyboardRoute as a metatype lets QTest::addColumn and QFETCH carry it through the
// data table.
Q_DECLARE_METATYPE(KeyboardRoute)

class TestOnScreenKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void route_follows_the_session_data();
    void route_follows_the_session();
};

void TestOnScreenKeyboard::route_follows_the_session_data()
{
    // Each row gives the session's desktop name, the Qt platform plugin name, the Qt version,
    // whether the keyboard service answers, and the route keyboard_route must return for them.
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QVersionNumber>("qt");
    QTest::addColumn<bool>("service");
    QTest::addColumn<KeyboardRoute>("route");

    const QString phosh = QStringLiteral("Phosh:GNOME");
    const QString wayland = QStringLiteral("wayland");
    const auto itself = KeyboardRoute::keyboard_service;
    const auto platform = KeyboardRoute::platform;
    // The first three rows expect keyboard_service: a desktop of "Phosh:GNOME" or "Phosh",
    // wayland, Qt 5.15.8 or 6.4.2, and the service present. Each later row changes one of those
    // four inputs and expects platform.
    QTest::newRow("Debian 12, Qt 5.15") << phosh << wayland << QVersionNumber(5, 15, 8) << true
                                        << itself;
    QTest::newRow("Debian 12, Qt 6.4") << phosh << wayland << QVersionNumber(6, 4, 2) << true
                                       << itself;
    QTest::newRow("Phosh alone as desktop") << QStringLiteral("Phosh") << wayland
                                            << QVersionNumber(5, 15, 8) << true << itself;
    QTest::newRow("Qt 6.8 speaks text-input-v3") << phosh << wayland << QVersionNumber(6, 8, 2)
                                                 << true << platform;
    QTest::newRow("keyboard not on the bus") << phosh << wayland << QVersionNumber(5, 15, 8)
                                             << false << platform;
    QTest::newRow("through XWayland") << phosh << QStringLiteral("xcb")
                                      << QVersionNumber(5, 15, 8) << true << platform;
    QTest::newRow("GNOME desktop") << QStringLiteral("GNOME") << wayland
                                   << QVersionNumber(5, 15, 8) << true << platform;
    // A name that only contains "Phosh" must not count as the Phosh desktop.
    QTest::newRow("a desktop named like it") << QStringLiteral("NotPhosh") << wayland
                                             << QVersionNumber(5, 15, 8) << true << platform;
    // A null QString stands for a session that names no desktop at all.
    QTest::newRow("no desktop named") << QString() << wayland << QVersionNumber(5, 15, 8) << true
                                      << platform;
}

void TestOnScreenKeyboard::route_follows_the_session()
{
    QFETCH(QString, desktop);
    QFETCH(QString, platform);
    QFETCH(QVersionNumber, qt);
    QFETCH(bool, service);
    QFETCH(KeyboardRoute, route);
    // Runs once for each row of route_follows_the_session_data, which QtTest pairs with this slot
    // by its name.
    QCOMPARE(keyboard_route(desktop, platform, qt, service), route);
}

// Runs the slots under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestOnScreenKeyboard)
#include "tst_on_screen_keyboard.moc"
