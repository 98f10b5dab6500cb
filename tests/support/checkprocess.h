// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "support/runprogram.h"

#include <QAccelerometerFilter>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QMetaObject>
#include <QProcessEnvironment>
#include <QString>
#include <QVector3D>
#include <QtTest>

#include <functional>

class QTemporaryDir;

// Checks that must each run in a process of their own (Qt Sensors settles
// its backends once per process): the test program runs itself again as
// "--check KIND CHECK", where KIND says which application object the check
// needs, "core" (QCoreApplication) or "gui" (QGuiApplication or QApplication).

// Adds a data row (kind, check) for every test function of a checks class.
void add_check_rows(const QString &kind, const QMetaObject &checks);

// Runs this test program again for one check, in the given environment.
Run run_check(const QString &kind, const QString &check, const QProcessEnvironment &environment);

// The test program's own test: one data row per check of the two checks
// classes, each run by run_check in check_environment, with whatever
// adjust_environment adds to it.
class ChecksInProcesses : public QObject
{
    Q_OBJECT

public:
    using AdjustEnvironment = std::function<void(QProcessEnvironment &, const QTemporaryDir &)>;

    ChecksInProcesses(const QMetaObject &core_checks, const QMetaObject &gui_checks,
                      AdjustEnvironment adjust_environment);

private slots:
    void initTestCase();
    void check_passes_in_a_process_of_its_own_data();
    void check_passes_in_a_process_of_its_own();

private:
    const QMetaObject &core_checks;
    const QMetaObject &gui_checks;
    AdjustEnvironment adjust_environment;
};

// In a program started by run_check: runs the one check asked for and
// returns its exit status. Anywhere else: -1. Gui checks run under GuiApp
// (a QApplication for checks that make widgets).
template <typename CoreChecks, typename GuiChecks, typename GuiApp = QGuiApplication>
int run_check_if_asked(int argc, char **argv)
{
    if (argc != 4 || qstrcmp(argv[1], "--check") != 0)
        return -1;
    int app_argc = 1;
    char *check_argv[] = {argv[0], argv[3]};
    if (qstrcmp(argv[2], "gui") == 0) {
        GuiApp app(app_argc, argv);
        GuiChecks checks;
        return QTest::qExec(&checks, 2, check_argv);
    }
    QCoreApplication app(app_argc, argv);
    CoreChecks checks;
    return QTest::qExec(&checks, 2, check_argv);
}

// The main of a test program made of such checks: runs the one check asked
// for, or else every check in a process of its own.
template <typename CoreChecks, typename GuiChecks, typename GuiApp = QGuiApplication>
int run_checks(int argc, char **argv, ChecksInProcesses::AdjustEnvironment adjust_environment = {})
{
    const int check = run_check_if_asked<CoreChecks, GuiChecks, GuiApp>(argc, argv);
    if (check >= 0)
        return check;
    QCoreApplication app(argc, argv);
    ChecksInProcesses checks(CoreChecks::staticMetaObject, GuiChecks::staticMetaObject,
                             std::move(adjust_environment));
    return QTest::qExec(&checks, argc, argv);
}

// The environment a check runs in: no recorded trace and no IIO device,
// whatever this machine has, and empty configuration folders, all within
// folders.
QProcessEnvironment check_environment(const QTemporaryDir &folders);

// Qt 6's dummy plugin registers this accelerometer in every process; it
// reports gravity and never moves.
extern const QByteArray qt_dummy_id;

// The accelerometers registered, but Qt 6's dummy.
QByteArrayList accelerometers();

// Keeps every reading that passes through the sensor's filter chain.
class RecordingFilter : public QAccelerometerFilter
{
public:
    bool filter(QAccelerometerReading *reading) override;

    // Whether a reading near expected came through.
    bool has(const QVector3D &expected) const;
    static bool near(const QVector3D &a, const QVector3D &b) { return (a - b).length() < 1e-4f; }

    QList<QVector3D> readings;
    QList<quint64> timestamps;
};
