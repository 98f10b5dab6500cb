// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "support/checkprocess.h"

#include "accelerometertype.h"

#include <QAccelerometer>
#include <QMetaMethod>
#include <QSensor>
#include <QTemporaryDir>

#include <algorithm>

const QByteArray qt_dummy_id = QByteArrayLiteral("dummy.accelerometer");

// Every slot the class declares itself, apart from the "_data" ones, becomes a row tagged with the
// slot's name. Signals and plain invokable methods are left out.
void add_check_rows(const QString &kind, const QMetaObject &checks)
{
    // methodOffset() is where the class's own methods start, so the slots of QObject and of any
    // other base never become rows.
    for (int i = checks.methodOffset(); i < checks.methodCount(); ++i) {
        const QMetaMethod method = checks.method(i);
        const QString name = QString::fromLatin1(method.name());
        // A "_data" slot gets no row because QTest calls it for its own test function when that
        // function runs in the child.
        if (method.methodType() == QMetaMethod::Slot && !name.endsWith(QLatin1String("_data")))
            QTest::newRow(qPrintable(name)) << kind << name;
    }
}

// The child is this same executable, and run_check_if_asked reads "--check", kind and check as
// argv[1], argv[2] and argv[3].
Run run_check(const QString &kind, const QString &check, const QProcessEnvironment &environment)
{
    return run(QCoreApplication::applicationFilePath(), {QStringLiteral("--check"), kind, check},
               120000, environment);
}

// The child starts from this process's environment, so QT_PLUGIN_PATH and the bus addresses pass
// through to it. filePath() only builds paths, so "etc", "home" and "no-devices" exist only where
// adjust_environment creates them.
QProcessEnvironment check_environment(const QTemporaryDir &folders)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QUIVERBOLT_ACCEL_TRACE"));
    environment.remove(QStringLiteral("QT_ACCEL_FILEPATH"));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), folders.filePath(QStringLiteral("etc")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("QUIVERBOLT_IIO_ROOT"),
                       folders.filePath(QStringLiteral("no-devices")));
    return environment;
}

// removeAll() drops every entry equal to the dummy's identifier. With no other backend, the result
// is empty.
QByteArrayList accelerometers()
{
    QByteArrayList identifiers = QSensor::sensorsForType(accelerometer_type());
    identifiers.removeAll(qt_dummy_id);
    return identifiers;
}

// Each reading appends one entry to both lists, so readings[i] and timestamps[i] always describe
// the same reading. Returning true passes the reading on to the rest of the chain.
bool RecordingFilter::filter(QAccelerometerReading *reading)
{
    readings.append(QVector3D(float(reading->x()), float(reading->y()), float(reading->z())));
    timestamps.append(reading->timestamp());
    return true;
}

// The match is by Euclidean distance under 1e-4. For example, (0, 0, 9.81) against (0, 0, 9.81005)
// is 5e-5 apart and counts. With no readings the result is false.
bool RecordingFilter::has(const QVector3D &expected) const
{
    return std::any_of(readings.begin(), readings.end(),
                       [&](const QVector3D &reading) { return near(reading, expected); });
}

// Only references to the two meta-objects are kept, so they must outlive this object; run_checks
// passes the classes' static ones.
ChecksInProcesses::ChecksInProcesses(const QMetaObject &core_checks, const QMetaObject &gui_checks,
                                     AdjustEnvironment adjust_environment)
    : core_checks(core_checks), gui_checks(gui_checks),
      adjust_environment(std::move(adjust_environment))
{}

void ChecksInProcesses::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("QT_PLUGIN_PATH"),
             "QT_PLUGIN_PATH must name the build's plugins folder");
}

// Core rows come first, then gui rows. A check name found in both classes gives two rows with the
// same tag.
void ChecksInProcesses::check_passes_in_a_process_of_its_own_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("check");
    add_check_rows(QStringLiteral("core"), core_checks);
    add_check_rows(QStringLiteral("gui"), gui_checks);
}

// Each row gets a fresh temporary folder, which is removed when the row ends. adjust_environment
// runs after the defaults are set, so it can override any of them. On failure, the child's output
// becomes the failure message.
void ChecksInProcesses::check_passes_in_a_process_of_its_own()
{
    QFETCH(QString, kind);
    QFETCH(QString, check);

    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    QProcessEnvironment environment = check_environment(folders);
    if (adjust_environment)
        adjust_environment(environment, folders);
    const Run result = run_check(kind, check, environment);
    QVERIFY2(result.exit_code == 0, result.output.constData());
}
