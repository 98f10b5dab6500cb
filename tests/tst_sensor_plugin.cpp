// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include <QAccelerometer>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QProcess>
#include <QRegularExpression>
#include <QSensorManager>
#include <QTemporaryDir>
#include <QVector3D>
#include <QtTest>

#include "accelerometertype.h"
#include "game/gamestate.h"
#include "game/smoothedaccelerometerfilter.h"
#include "support/checkprocess.h"
#include "support/scriptedaccelerometer.h"

#include <numeric>
#include <utility>

// Qt Sensors loads its plugins and settles who is registered once per
// process, so every check here runs in a process of its own: TestSensorPluginCore under
// a QCoreApplication, TestSensorPluginGui under a QGuiApplication. The parent hands each
// one an environment without a trace, without IIO devices and with empty
// configuration folders.

namespace {

// Identifier the sensor reports whenever a trace is set and the trace plays through our backend;
// the checks compare `sensor.identifier()` against these.
const QByteArray replay_id = QByteArrayLiteral("quiverbolt.replay");
const QByteArray mouse_id = QByteArrayLiteral("quiverbolt.mouse");
// Identifier under which the checks register a `ScriptedAccelerometerFactory`, standing for an
// accelerometer of some other origin.
const QByteArray other_id = QByteArrayLiteral("test.accelerometer");
// Qt 6's dummy plugin registers this accelerometer in every process; it
// reports gravity and never moves.
const QByteArray qt_dummy_id = QByteArrayLiteral("dummy.accelerometer");
// The z value the pointer-driven sensor reads at rest, compared exactly after conversion to float.
constexpr qreal standard_gravity = 9.80665;
// Eight times gravity, about 78.45 m/s²: the bound that a pointer jolt on x and on negative y must
// stay within.
constexpr qreal full_scale = 8 * standard_gravity;
// Timeout in milliseconds for every `QTRY_*` wait here, long enough for slow trace playback.
constexpr int wait_ms = 15000;

// Keeps every reading that passes through the sensor's filter chain.
class RecordingFilter : public QAccelerometerFilter
{
public:
    // Returning true passes each reading on to the filters added after this one and to the
    // sensor's own reading.
    bool filter(QAccelerometerReading *reading) override
    {
        // Stored as floats so whole lists compare exactly with `QVector3D` values built from
        // floats.
        readings.append(QVector3D(float(reading->x()), float(reading->y()), float(reading->z())));
        timestamps.append(reading->timestamp());
        return true;
    }

    // Readings and their timestamps are appended together, so index i of each list belongs to the
    // same reading, in order of arrival.
    QList<QVector3D> readings;
    QList<quint64> timestamps;
};

// The accelerometers registered, but Qt 6's dummy.
QByteArrayList accelerometers()
{
    // Every identifier registered for the accelerometer type; what is registered can change as
    // backends come and go during a check.
    QByteArrayList identifiers = QSensor::sensorsForType(accelerometer_type());
    // Dropping the dummy makes the lists equal on Qt 5 and Qt 6.
    identifiers.removeAll(qt_dummy_id);
    return identifiers;
}

// Writes a file into the check's own folder and returns its path.
QString write_file(const QString &name, const QByteArray &contents)
{
    // One static folder per process, kept until exit, so returned paths stay valid; writing the
    // same name again overwrites the file.
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Creates any subfolders a name with slashes asks for.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Any failure to open or to write every byte aborts the whole process.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Each check calls this before it creates or starts its sensor.
void use_trace(const QString &path)
{
    qputenv("QUIVERBOLT_ACCEL_TRACE", QFile::encodeName(path));
}

// Index of the first reading from `from` on that moves on x or y, or -1.
int first_moving_reading(const RecordingFilter &recorder, int from)
{
    // Scans forward from `from`; z is ignored because it holds gravity even at rest.
    for (int i = from; i < recorder.readings.size(); ++i) {
        if (recorder.readings.at(i).x() != 0.0f || recorder.readings.at(i).y() != 0.0f)
            return i;
    }
    // -1 while no moving reading has come yet, so a `QTRY` around this keeps polling.
    return -1;
}

// Qt 6's Qt Sensors has no linuxsys plugin; its checks are for Qt 5.
#if QT_VERSION_MAJOR >= 6
#define skip_without_linuxsys() QSKIP("Qt 6 has no linuxsys sensor plugin")
#else
// On Qt 5 the macro expands to nothing and the linuxsys checks run.
#define skip_without_linuxsys()
#endif

} // namespace

// Its slots are run one per child process, each named by a row of `TestSensorPlugin`.
class TestSensorPluginCore : public QObject
{
    Q_OBJECT

private slots:
    void trace_plays_through_the_default_accelerometer_in_order()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(":5: not an")));
        // Two comments, a rate line, a blank line, a reading, the malformed line and another
        // reading.
        QByteArray text = "# held in the hand\n# rate 25\n\n0.5 -1.25 9.75\n"
                          "1 2 3 4\n"
                          "-0.125 0.25 9.5\n";
        // Only the two well-formed lines count; the malformed line is skipped.
        QList<QVector3D> expected{{0.5f, -1.25f, 9.75f}, {-0.125f, 0.25f, 9.5f}};
        // 23 more readings make 25 in all, at the rate of 25 per second.
        for (int i = 0; i < 23; ++i) {
            const QVector3D value(i * 0.5f, -i * 0.25f, 9.0f + i * 0.125f);
            // Two spaces before z check that a run of blanks separates fields; for example i = 2
            // writes "1 -0.5  9.25". Halves, quarters and eighths round-trip exactly through
            // `QByteArray::number`.
            text += QByteArray::number(value.x()) + ' ' + QByteArray::number(value.y()) + "  " +
                    QByteArray::number(value.z()) + '\n';
            // A comment after the eleventh generated reading must leave the expected list
            // unchanged.
            if (i == 10)
                text += "# a comment between readings\n";
            expected.append(value);
        }
        use_trace(write_file(QStringLiteral("hand.trace"), text));

        QAccelerometer sensor;
        RecordingFilter recorder;
        // Added before `start()` so that the first reading is recorded too.
        sensor.addFilter(&recorder);
        QElapsedTimer clock;
        // Started before the sensor so the elapsed time covers the whole playback.
        clock.start();
        QVERIFY(sensor.start());
        // With a trace set and no other accelerometer in the child's environment, our replay
        // backend is the one picked.
        QCOMPARE(sensor.identifier(), replay_id);
        QVERIFY(sensor.isActive());

        // Without "# loop" the sensor stops after the last reading.
        QTRY_VERIFY_WITH_TIMEOUT(!sensor.isActive(), wait_ms);
        // Exact equality: the skipped line and the comments add nothing, and the order is kept.
        QCOMPARE(recorder.readings, expected);
        for (int i = 1; i < recorder.timestamps.size(); ++i)
            QVERIFY(recorder.timestamps.at(i) > recorder.timestamps.at(i - 1));
        // 25 readings at 25 Hz take about a second: far less means they came
        // too fast or in a burst, far more that they came too slowly.
        QVERIFY2(clock.elapsed() >= 500, qPrintable(QString::number(clock.elapsed())));
        // Upper bound on the playback time; the lower bound is the line above.
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        // After stopping, the sensor's reading keeps the last value, 22 × 0.5 = 11 on x.
        QCOMPARE(sensor.reading()->x(), qreal(expected.last().x()));

        // Starting again plays the trace from its beginning.
        recorder.readings.clear();
        // A stopped sensor can start again.
        QVERIFY(sensor.start());
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.readings.isEmpty(), wait_ms);
        QCOMPARE(recorder.readings.first(), expected.first());
    }

    // With "# loop" the three readings repeat at 200 per second and the sensor stays active.
    void looping_trace_starts_over()
    {
        use_trace(write_file(QStringLiteral("loop.trace"), "# loop\n# rate 200\n"
                                                           "1 0 9.75\n2 0 9.75\n3 0 9.75\n"));
        QAccelerometer sensor;
        RecordingFilter recorder;
        sensor.addFilter(&recorder);
        QVERIFY(sensor.start());
        // Ten readings are more than three, so the trace has started over at least three times.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.readings.size() >= 10, wait_ms);
        QVERIFY(sensor.isActive());
        // Reading i has x = i % 3 + 1; for example index 4 gives 2.
        for (int i = 0; i < recorder.readings.size(); ++i)
            QCOMPARE(recorder.readings.at(i), QVector3D(float(i % 3 + 1), 0.0f, 9.75f));
    }

    void unusable_trace_leaves_the_sensor_stopped_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("warning");
        // A path inside a folder that is never created, so the file cannot be read.
        QTest::newRow("missing file")
            << QDir::temp().filePath(QStringLiteral("no-such-folder/none.trace"))
            << QStringLiteral("cannot read");
        // Only directives, no readings.
        QTest::newRow("comments only")
            << write_file(QStringLiteral("empty.trace"), "# rate 100\n# loop\n")
            << QStringLiteral("holds no readings");
    }

    void unusable_trace_leaves_the_sensor_stopped()
    {
        QFETCH(QString, path);
        QFETCH(QString, warning);
        use_trace(path);
        // The warning must appear, or QTest fails the row.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));

        QAccelerometer sensor;
        // Start fails, yet the identifier shows that our backend was still the one chosen;
        // `error()` is non-zero.
        QVERIFY(!sensor.start());
        QCOMPARE(sensor.identifier(), replay_id);
        QVERIFY(!sensor.isActive());
        QVERIFY(sensor.error() != 0);
    }

    void without_trace_or_gui_no_accelerometer_is_offered()
    {
        // The child gets no trace and runs without a GUI, so the dummy, if any, is all that is
        // registered.
        QVERIFY(accelerometers().isEmpty());
        QAccelerometer sensor;
        // Where Qt offers its dummy (Qt 6), a sensor gets that and nothing of ours.
        const bool started = sensor.start();
        // On Qt 5 there is no backend at all, so a failed start also passes.
        QVERIFY2(!started || sensor.identifier() == qt_dummy_id, sensor.identifier().constData());
    }

    void qt_dummy_accelerometer_leaves_ours_the_default()
    {
        use_trace(write_file(QStringLiteral("still.trace"), "0 0 9.75\n"));
        // Qt 5 registers no dummy, so this check applies only where one is offered.
        if (!QSensor::sensorsForType(accelerometer_type()).contains(qt_dummy_id))
            QSKIP("This Qt offers no dummy accelerometer (Qt 5 does not)");
        // Our replay is listed and is the default, despite the dummy.
        QCOMPARE(accelerometers(), QByteArrayList{replay_id});
        QCOMPARE(QSensor::defaultSensorForType(accelerometer_type()), replay_id);
        QAccelerometer sensor;
        QVERIFY(sensor.start());
        QCOMPARE(sensor.identifier(), replay_id);
    }

    void accelerometer_registered_first_stays_the_default()
    {
        use_trace(write_file(QStringLiteral("still.trace"), "0 0 9.75\n"));
        // An accelerometer of some other origin, a real one as far as ours can tell.
        ScriptedAccelerometerFactory other;
        // Registered before the first query, so it is there when our plugin decides whether to
        // register.
        QSensorManager::registerBackend(accelerometer_type(), other_id, &other);

        // Only the other accelerometer is listed: ours does not register next to it.
        QCOMPARE(accelerometers(), QByteArrayList{other_id});
        QAccelerometer sensor;
        QVERIFY(sensor.start());
        QCOMPARE(sensor.identifier(), other_id);
        // The factory is a local whose address was registered, so it is unregistered before it
        // goes out of scope.
        QSensorManager::unregisterBackend(accelerometer_type(), other_id);
    }

    void accelerometer_registered_later_takes_over_until_it_goes()
    {
        use_trace(write_file(QStringLiteral("still.trace"), "0 0 9.75\n"));
        // This first query loads the plugins, so ours is registered before the other arrives.
        QCOMPARE(QSensor::defaultSensorForType(accelerometer_type()), replay_id);

        ScriptedAccelerometerFactory other;
        QSensorManager::registerBackend(accelerometer_type(), other_id, &other);
        // When the other registers, ours leaves the list and the other becomes the default.
        QCOMPARE(accelerometers(), QByteArrayList{other_id});
        QCOMPARE(QSensor::defaultSensorForType(accelerometer_type()), other_id);

        QSensorManager::unregisterBackend(accelerometer_type(), other_id);
        // Once the other is gone, ours is registered and the default again.
        QCOMPARE(accelerometers(), QByteArrayList{replay_id});
        QCOMPARE(QSensor::defaultSensorForType(accelerometer_type()), replay_id);
    }

    // Qt's linuxsys plugin registers an accelerometer whenever
    // QT_ACCEL_FILEPATH is set: a file it can read is a real accelerometer.
    void readable_linuxsys_accelerometer_stays_the_default()
    {
        skip_without_linuxsys();
        use_trace(write_file(QStringLiteral("still.trace"), "0 0 9.75\n"));
        // A readable file with one line of values makes linuxsys register a real accelerometer.
        qputenv("QT_ACCEL_FILEPATH",
                QFile::encodeName(write_file(QStringLiteral("accel"), "0 0 1000\n")));
        // Only linuxsys is listed; ours stays out.
        QCOMPARE(accelerometers(), QByteArrayList{QByteArrayLiteral("linuxsys.accelerometer")});
    }

    void linuxsys_without_its_file_leaves_ours_the_default()
    {
        skip_without_linuxsys();
        use_trace(write_file(QStringLiteral("still.trace"), "0 0 9.75\n"));
        // A path that does not exist: linuxsys still registers, but ours is the default.
        qputenv("QT_ACCEL_FILEPATH", "/nonexistent/accel");
        QVERIFY(accelerometers().contains(QByteArrayLiteral("linuxsys.accelerometer")));
        QCOMPARE(QSensor::defaultSensorForType(accelerometer_type()), replay_id);
    }

    void shake_filter_finds_shaking_only_in_the_shaken_trace_data()
    {
        QTest::addColumn<QString>("trace");
        QTest::addColumn<bool>("shaken");
        QTest::newRow("still") << QStringLiteral("still.trace") << false;
        QTest::newRow("vigorous") << QStringLiteral("vigorous.trace") << true;
    }

    void shake_filter_finds_shaking_only_in_the_shaken_trace()
    {
        QFETCH(QString, trace);
        QFETCH(bool, shaken);
        // The trace folder's path is joined to the file name by string-literal concatenation.
        use_trace(QStringLiteral(QUIVERBOLT_TRACES_DIR "/") + trace);
        GameState state;
        QAccelerometer sensor;
        // The filter writes its results into `state.shake_window`.
        smoothedaccelerometerfilter shake_filter{state};
        RecordingFilter recorder;
        sensor.addFilter(&shake_filter);
        // Filters run in the order added, so the recorder sees each reading after the shake
        // filter.
        sensor.addFilter(&recorder);
        QVERIFY(sensor.start());
        // Two seconds: the shaken trace starts with half a second held still.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.readings.size() >= 200, wait_ms);
        // Stopped first, so `shake_window` no longer changes while it is summed.
        sensor.stop();

        // The sum of the window's entries: above zero for the shaken trace, exactly zero for the
        // still one.
        const float intensity =
            std::accumulate(state.shake_window.begin(), state.shake_window.end(), 0.0f);
        if (shaken)
            QVERIFY2(intensity > 0.0f, qPrintable(QString::number(intensity)));
        else
            QCOMPARE(intensity, 0.0f);
    }
};

// Run under a `QGuiApplication`, where the pointer-driven backend `mouse_id` is also registered.
class TestSensorPluginGui : public QObject
{
    Q_OBJECT

private slots:
    void replay_is_preferred_over_the_mouse()
    {
        use_trace(write_file(QStringLiteral("still.trace"), "0 0 9.75\n"));
        // Unlike the other accelerometer above, the mouse backend is registered alongside ours,
        // yet replay is the one picked.
        QVERIFY(accelerometers().contains(mouse_id));
        QAccelerometer sensor;
        QVERIFY(sensor.start());
        QCOMPARE(sensor.identifier(), replay_id);
    }

    void sensors_conf_can_choose_the_mouse()
    {
        use_trace(write_file(QStringLiteral("still.trace"), "0 0 9.75\n"));
        // The parent points this at a fresh temporary folder, so the file written here is seen
        // only by this child.
        const QString config = QFile::decodeName(qgetenv("XDG_CONFIG_DIRS"));
        QFile conf(config + QStringLiteral("/QtProject/Sensors.conf"));
        QVERIFY(QDir().mkpath(config + QStringLiteral("/QtProject")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The `[Default]` group chooses the backend for the `QAccelerometer` type by identifier,
        // overriding replay even with a trace set.
        conf.write("[Default]\nQAccelerometer = quiverbolt.mouse\n");
        conf.close();

        QAccelerometer sensor;
        QVERIFY(sensor.start());
        QCOMPARE(sensor.identifier(), mouse_id);
    }

    void pointer_reads_gravity_when_still_and_moves_on_x_and_y()
    {
        const QPoint start(200, 200);
        // Waiting until the pointer really is there, because moving it may not take effect at
        // once.
        QCursor::setPos(start);
        QTRY_COMPARE(QCursor::pos(), start);

        QAccelerometer sensor;
        RecordingFilter recorder;
        sensor.addFilter(&recorder);
        QVERIFY(sensor.start());
        // No trace is set in this check, so the mouse backend is picked.
        QCOMPARE(sensor.identifier(), mouse_id);

        QTRY_VERIFY_WITH_TIMEOUT(recorder.readings.size() >= 20, wait_ms);
        // At rest, every reading is (0, 0, g).
        for (const QVector3D &reading : std::as_const(recorder.readings))
            QCOMPARE(reading, QVector3D(0.0f, 0.0f, float(standard_gravity)));

        // Right and down on the screen: the phone's x grows, its y points up the screen.
        const int moved_at = recorder.readings.size();
        // 300 right and 200 down, so x should read positive and y negative.
        QCursor::setPos(start + QPoint(300, 200));
        QTRY_VERIFY_WITH_TIMEOUT(first_moving_reading(recorder, moved_at) >= 0, wait_ms);
        const QVector3D jolt = recorder.readings.at(first_moving_reading(recorder, moved_at));
        QVERIFY2(jolt.x() > 0 && jolt.y() < 0,
                 qPrintable(QStringLiteral("%1 %2").arg(jolt.x()).arg(jolt.y())));
        QVERIFY(jolt.x() <= float(full_scale) && jolt.y() >= -float(full_scale));
        // z keeps gravity while the pointer moves.
        QCOMPARE(jolt.z(), float(standard_gravity));

        // Once the pointer rests again, so does the phone.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.readings.last(),
                                  QVector3D(0.0f, 0.0f, float(standard_gravity)), wait_ms);
    }
};

// Runs in the parent process under a plain `QCoreApplication` and runs each check of the two
// classes above in a child.
class TestSensorPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The children inherit this variable and need it to find the build's sensor plugins.
        QVERIFY2(qEnvironmentVariableIsSet("QT_PLUGIN_PATH"),
                 "QT_PLUGIN_PATH must name the build's plugins folder");
    }


    void check_passes_in_a_process_of_its_own_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("check");
        // The rows of each kind come from that class's meta-object.
        add_check_rows(QStringLiteral("core"), TestSensorPluginCore::staticMetaObject);
        add_check_rows(QStringLiteral("gui"), TestSensorPluginGui::staticMetaObject);
    }

    void check_passes_in_a_process_of_its_own()
    {
        QFETCH(QString, kind);
        QFETCH(QString, check);

        // A fresh folder per row, removed when the row ends, after its child has finished.
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Drops any trace or linuxsys path from this machine; each check sets its own.
        environment.remove(QStringLiteral("QUIVERBOLT_ACCEL_TRACE"));
        environment.remove(QStringLiteral("QT_ACCEL_FILEPATH"));
        // Both configuration folders lie inside the empty temporary folder, so no `Sensors.conf`
        // is found unless a check writes one.
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"),
                           config.filePath(QStringLiteral("etc")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           config.filePath(QStringLiteral("home")));
        // Whatever accelerometer this machine has, the checks see none.
        environment.insert(QStringLiteral("QUIVERBOLT_IIO_ROOT"),
                           config.filePath(QStringLiteral("no-devices")));

        const Run result = run_check(kind, check, environment);
        // The child's output is printed when its exit code is non-zero.
        QVERIFY2(result.exit_code == 0, result.output.constData());
    }
};

int main(int argc, char *argv[])
{
    // A non-negative value means this process was started as a child to run one check, and that
    // value is its exit code.
    const int check = run_check_if_asked<TestSensorPluginCore, TestSensorPluginGui>(argc, argv);
    if (check >= 0)
        return check;
    // Otherwise this process is the parent, which runs `TestSensorPlugin`.
    QCoreApplication app(argc, argv);
    TestSensorPlugin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sensor_plugin.moc"
