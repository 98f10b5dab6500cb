// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// The kernel's IIO accelerometer as the game's sensor plugin reads it, from
// a fake /sys/bus/iio/devices in a temporary folder (QUIVERBOLT_IIO_ROOT)
// that the test rewrites as it goes.
//
// Qt Sensors loads its plugins and settles who is registered once per
// process, so every check runs in a process of its own: TestIioAccelerometerCore under a
// QCoreApplication, TestIioAccelerometerGui under a QApplication.

#include "accelerometertype.h"
#include "app/quiverbolt.h"
#include "game/gamestate.h"
#include "storage/savefile.h"
#include "support/checkprocess.h"
#include "support/files.h"
#include "support/scriptedaccelerometer.h"
#include "support/testhome.h"

#include <QAccelerometer>
#include <QApplication>
#include <QDir>
#include <QMetaMethod>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSensorManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector3D>
#include <QtTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using Attributes = QMap<QString, QByteArray>;

namespace {

// Identifiers the registration checks expect: the game's IIO plugin, its trace replay plugin, and
// a backend the checks register themselves.
const QByteArray iio_id = QByteArrayLiteral("quiverbolt.iio");
const QByteArray replay_id = QByteArrayLiteral("quiverbolt.replay");
const QByteArray other_id = QByteArrayLiteral("test.accelerometer");
// Qt 6's dummy plugin registers this accelerometer in every process; it
// reports gravity and never moves.
const QByteArray qt_dummy_id = QByteArrayLiteral("dummy.accelerometer");
// Upper bound for every wait on the plugin's reading thread. The QTRY checks return as soon as
// their condition holds.
constexpr int wait_ms = 15000;

// A fake /sys/bus/iio/devices. Files are replaced whole, as the kernel
// presents a fresh value on every read: a reader never sees half a number.
class FakeIioTree
{
public:
    // Points the plugin at this tree through the environment, which is process-wide. The tree has
    // to exist before a sensor starts, and the temporary folder goes when the tree is destroyed.
    FakeIioTree() { qputenv("QUIVERBOLT_IIO_ROOT", QFile::encodeName(root.path())); }

    // Device folders are named iio:device<n>; every method defaults to number 0.
    QString device(int number = 0) const
    {
        return root.filePath(QStringLiteral("iio:device%1").arg(number));
    }

    // Creates the device folder on demand, then writes through QSaveFile. The && chain stops at
    // the first failing step and reports false.
    bool write(const QString &name, const QByteArray &text, int number = 0) const
    {
        QDir().mkpath(device(number));
        QSaveFile file(device(number) + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    }

    // Each value gets the trailing newline that sysfs attributes end with. The first failed write
    // ends the loop and returns false.
    bool write(const Attributes &attributes, int number = 0) const
    {
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            if (!write(it.key(), it.value() + '\n', number))
                return false;
        }
        return true;
    }

    // Three files, each replaced on its own. A read that falls between them can see a new x with
    // an old y and z.
    bool write_raw(qint64 x, qint64 y, qint64 z, int number = 0) const
    {
        return write(QStringLiteral("in_accel_x_raw"), QByteArray::number(x) + '\n', number) &&
               write(QStringLiteral("in_accel_y_raw"), QByteArray::number(y) + '\n', number) &&
               write(QStringLiteral("in_accel_z_raw"), QByteArray::number(z) + '\n', number);
    }

    // As when the driver is unbound: the device's folder goes.
    bool remove(int number = 0) const { return QDir(device(number)).removeRecursively(); }

private:
    QTemporaryDir root;
};

// Keeps every reading that passes through the sensor's filter chain.
class RecordingFilter : public QAccelerometerFilter
{
public:
    // Returning true passes the reading on to the sensor, so recording does not change what the
    // sensor reports.
    bool filter(QAccelerometerReading *reading) override
    {
        readings.append(QVector3D(float(reading->x()), float(reading->y()), float(reading->z())));
        return true;
    }

    // True when any reading so far is within tolerance of the expected vector, not only the latest
    // one.
    bool has(const QVector3D &expected) const
    {
        return std::any_of(readings.begin(), readings.end(),
                           [&](const QVector3D &reading) { return near(reading, expected); });
    }

    // Euclidean distance under 1e-4 m/s², which absorbs float rounding of values like 9.797632.
    static bool near(const QVector3D &a, const QVector3D &b) { return (a - b).length() < 1e-4f; }

    QList<QVector3D> readings;
};

// The accelerometers registered, but Qt 6's dummy.
QByteArrayList accelerometers()
{
    // Dropping the dummy lets the same expected lists hold on Qt 5 and Qt 6.
    QByteArrayList identifiers = QSensor::sensorsForType(accelerometer_type());
    identifiers.removeAll(qt_dummy_id);
    return identifiers;
}

QString vector_text(const QVector3D &v)
{
    return QStringLiteral("(%1, %2, %3)").arg(v.x()).arg(v.y()).arg(v.z());
}

// Notes the plugin's warnings, which come from its reading thread, so that
// a check can wait for one.
QMutex warnings_lock;
// Shared between the plugin's reading thread, which appends, and the check's thread, which reads
// and clears. Both go through warnings_lock.
QStringList warnings;
// The handler that was in place before note_warnings. Every message note_warnings does not keep
// goes to it.
QtMessageHandler test_handler = nullptr;

void note_warnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only warnings in the plugin's own category are kept and swallowed. Other types and
    // categories reach the earlier handler.
    if (type == QtWarningMsg && qstrcmp(context.category, "quiverbolt.sensors.iio") == 0) {
        const QMutexLocker locker(&warnings_lock);
        warnings.append(message);
        return;
    }
    test_handler(type, context, message);
}

QStringList warnings_so_far()
{
    // Returns a copy taken under the lock, so the caller can inspect it while the reading thread
    // goes on appending.
    const QMutexLocker locker(&warnings_lock);
    return warnings;
}

// PinePhone: InvenSense MPU6050. The driver's accelerometer scale at its
// default ±2 g is 598 µm/s² per count ("0.000598"; accel_scale[] in
// drivers/iio/imu/inv_mpu6050/inv_mpu_core.c); the board's device tree
// (arch/arm64/boot/dts/allwinner/sun50i-a64-pinephone.dtsi, accelerometer@68)
// gives mount-matrix = "0", "1", "0", "-1", "0", "0", "0", "0", "1", which the
// driver shows as in_accel_mount_matrix; it samples at 50 Hz by default.
const Attributes pinephone{{QStringLiteral("in_accel_scale"), "0.000598"},
                           {QStringLiteral("in_accel_mount_matrix"), "0, 1, 0; -1, 0, 0; 0, 0, 1"},
                           {QStringLiteral("sampling_frequency"), "50"}};

} // namespace

class TestIioAccelerometerCore : public QObject
{
    Q_OBJECT

private slots:
    void readings_come_in_the_phones_axes_data()
    {
        QTest::addColumn<Attributes>("attributes");
        QTest::addColumn<QVector<qint64>>("raw");
        QTest::addColumn<QVector3D>("expected");

        // Scale times the mount matrix applied to the raw counts. Phone x = -2000 × 0.000598 =
        // -1.196; phone y = -(1000 × 0.000598) = -0.598; z = 16384 × 0.000598 = 9.797632.
        QTest::newRow("PinePhone, MPU6050 at 2 g")
            << pinephone << QVector<qint64>{1000, -2000, 16384}
            << QVector3D(-1.196f, -0.598f, 9.797632f);
        // Librem 5: ST LSM9DS1 through the st_lsm6dsx driver, 61 µg per count
        // at ±2 g and 732 µg at ±16 g, shown in m/s² with nine decimals
        // (IIO_G_TO_M_S_2(61000) and (732000) in st_lsm6dsx_core.c). The
        // mount matrices come from the phone's device trees
        // (arch/arm64/boot/dts/freescale/imx8mq-librem5-r4.dts and -r2.dts,
        // &accel_gyro); the driver shows them as mount_matrix.
        QTest::newRow("Librem 5 r4, LSM9DS1 at 2 g")
            << Attributes{{QStringLiteral("in_accel_scale"), "0.000598205"},
                          {QStringLiteral("mount_matrix"), "1, 0, 0; 0, 1, 0; 0, 0, -1"}}
            << QVector<qint64>{100, 200, -16384} << QVector3D(0.0598205f, 0.119641f, 9.80099072f);
        // The matrix flips y: -500 × 0.007178467 = -3.5892335; -(300 × 0.007178467) = -2.1535401;
        // 1366 × 0.007178467 = 9.805785922.
        QTest::newRow("Librem 5 r2, LSM9DS1 at 16 g")
            << Attributes{{QStringLiteral("in_accel_scale"), "0.007178467"},
                          {QStringLiteral("mount_matrix"), "1, 0, 0; 0, -1, 0; 0, 0, 1"}}
            << QVector<qint64>{-500, 300, 1366}
            << QVector3D(-3.5892335f, -2.1535401f, 9.805785922f);
        // The mounting matrix binding's own example: a chip tilted 30° about x
        // (Documentation/devicetree/bindings/iio/mount-matrix.txt).
        QTest::newRow("chip tilted 30 degrees about x, in_mount_matrix")
            << Attributes{{QStringLiteral("in_accel_scale"), "0.01"},
                          {QStringLiteral("in_mount_matrix"),
                           "1, 0, 0; 0, 0.866, 0.5; 0, -0.5, 0.866"}}
            << QVector<qint64>{0, 0, 980} << QVector3D(0.0f, 4.9f, 8.4868f);
        // The offset is added before scaling, and x's own offset replaces the shared one. x = (600
        // - 100) × 0.01 = 5; y = (250 + 4) × 0.02 = 5.08; z = (1960 + 4) × 0.005 = 9.82.
        QTest::newRow("per-channel scales, per-channel and shared offsets")
            << Attributes{{QStringLiteral("in_accel_x_scale"), "0.01"},
                          {QStringLiteral("in_accel_y_scale"), "0.02"},
                          {QStringLiteral("in_accel_z_scale"), "0.005"},
                          {QStringLiteral("in_accel_x_offset"), "-100"},
                          {QStringLiteral("in_accel_offset"), "4"}}
            << QVector<qint64>{600, 250, 1960} << QVector3D(5.0f, 5.08f, 9.82f);
        // z uses its own 0.5, giving 20 × 0.5 = 10, while x and y keep the shared scale of 1.
        QTest::newRow("a channel's own scale before the shared one")
            << Attributes{{QStringLiteral("in_accel_scale"), "1"},
                          {QStringLiteral("in_accel_z_scale"), "0.5"}}
            << QVector<qint64>{1, 2, 20} << QVector3D(1.0f, 2.0f, 10.0f);
        // Without a matrix, each axis is simply raw × 0.001.
        QTest::newRow("no mount matrix: the chip's axes")
            << Attributes{{QStringLiteral("in_accel_scale"), "0.001"}} << QVector<qint64>{1, 2, 3}
            << QVector3D(0.001f, 0.002f, 0.003f);
    }

    void readings_come_in_the_phones_axes()
    {
        QFETCH(Attributes, attributes);
        QFETCH(QVector<qint64>, raw);
        QFETCH(QVector3D, expected);
        FakeIioTree tree;
        QVERIFY(tree.write(attributes));
        QVERIFY(tree.write_raw(raw[0], raw[1], raw[2]));

        QAccelerometer sensor;
        RecordingFilter recorder;
        sensor.addFilter(&recorder);
        QVERIFY(sensor.start());
        // Confirms that the IIO backend was the one picked, not another accelerometer.
        QCOMPARE(sensor.identifier(), iio_id);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.readings.isEmpty(), wait_ms);
        // The files are complete before start, so the very first reading must already match. A
        // later match alone would not pass.
        QVERIFY2(RecordingFilter::near(recorder.readings.first(), expected),
                 qPrintable(vector_text(recorder.readings.first())));
    }

    void unreadable_value_is_skipped_data()
    {
        QTest::addColumn<QByteArray>("value");
        // Each value replaces y alone. The plugin must warn and skip that reading rather than
        // report anything from it.
        QTest::newRow("letters") << QByteArray("abc\n");
        QTest::newRow("number with trailing junk") << QByteArray("12abc\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a number") << QByteArray("nan\n");
        QTest::newRow("infinite") << QByteArray("inf\n");
        QTest::newRow("two numbers") << QByteArray("1 2\n");
    }

    void unreadable_value_is_skipped()
    {
        QFETCH(QByteArray, value);
        FakeIioTree tree;
        QVERIFY(tree.write(pinephone));
        QVERIFY(tree.write_raw(0, 0, 16384));
        // still is 16384 × 0.000598 on z. tilted comes from an x raw of 1000, which the PinePhone
        // matrix turns into phone y = -0.598.
        const QVector3D still(0.0f, 0.0f, 9.797632f);
        const QVector3D tilted(0.0f, -0.598f, 9.797632f);

        QAccelerometer sensor;
        RecordingFilter recorder;
        sensor.addFilter(&recorder);
        QVERIFY(sensor.start());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(still), wait_ms);

        {
            const QMutexLocker locker(&warnings_lock);
            // Cleared under the lock, since the reading thread may append at any time.
            warnings.clear();
        }
        // Installed only around the bad value. The outcomes are kept in bools and checked after
        // the old handler is back, because a failing QVERIFY returns at once and would leave
        // note_warnings installed.
        test_handler = qInstallMessageHandler(note_warnings);
        QVERIFY(tree.write(QStringLiteral("in_accel_y_raw"), value));
        const bool warned = QTest::qWaitFor([] { return !warnings_so_far().isEmpty(); }, wait_ms);
        // A good value in all three files ends the bad stretch. The skipped reading must not have
        // stopped the sensor.
        QVERIFY(tree.write_raw(1000, 0, 16384));
        const bool recovered = QTest::qWaitFor([&] { return recorder.has(tilted); }, wait_ms);
        qInstallMessageHandler(test_handler);

        QVERIFY(warned);
        const QString warning = warnings_so_far().first();
        QVERIFY2(warning.contains(QLatin1String("in_accel_y_raw")), qPrintable(warning));
        QVERIFY(recovered);
        QVERIFY(sensor.isActive());
        // Every reading is one of the two known vectors. So nothing derived from the unreadable
        // value, such as a zero y, was ever reported.
        for (const QVector3D &reading : std::as_const(recorder.readings))
            QVERIFY2(RecordingFilter::near(reading, still) ||
                         RecordingFilter::near(reading, tilted),
                     qPrintable(vector_text(reading)));
    }

    void removed_device_stops_the_sensor_with_an_error()
    {
        FakeIioTree tree;
        QVERIFY(tree.write(pinephone));
        QVERIFY(tree.write_raw(0, 0, 16384));

        QAccelerometer sensor;
        RecordingFilter recorder;
        sensor.addFilter(&recorder);
        QSignalSpy errors(&sensor, &QSensor::sensorError);
        QVERIFY(sensor.start());
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.readings.isEmpty(), wait_ms);

        // ignoreMessage expects one matching warning, and the check fails if the removal does not
        // produce it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is gone")));
        QVERIFY(tree.remove());
        QVERIFY(errors.wait(wait_ms));
        // The first argument of the first sensorError is the error code, ENODEV here.
        QCOMPARE(errors.first().first().toInt(), ENODEV);
        QVERIFY(!sensor.isActive());

        // It stays stopped: started again, it reports the device gone.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is gone")));
        // Starting again fails with the same warning instead of reading from the missing folder.
        QVERIFY(!sensor.start());
        QVERIFY(!sensor.isActive());
    }

    // Some drivers sleep in every read; the window's event loop must not.
    void slow_read_leaves_the_event_loop_running()
    {
        FakeIioTree tree;
        // A scale of 0.5 and a raw 2 on each axis make the plain reading (1, 1, 1).
        QVERIFY(tree.write(QStringLiteral("in_accel_scale"), "0.5\n"));
        QVERIFY(tree.write_raw(2, 2, 2));
        QAccelerometer sensor;
        RecordingFilter recorder;
        sensor.addFilter(&recorder);
        QVERIFY(sensor.start());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(QVector3D(1.0f, 1.0f, 1.0f)), wait_ms);

        // x becomes a pipe that the test holds open: a read of it waits
        // until the test writes a value.
        const QByteArray x_path =
            QFile::encodeName(tree.device() + QStringLiteral("/in_accel_x_raw"));
        const QByteArray pipe_path = QFile::encodeName(tree.device() + QStringLiteral("/x.pipe"));
        // O_RDWR lets this open return at once although no other reader or writer exists. It also
        // keeps the pipe open from both ends.
        QCOMPARE(::mkfifo(pipe_path.constData(), 0600), 0);
        const int pipe = ::open(pipe_path.constData(), O_RDWR);
        QVERIFY(pipe >= 0);
        // rename puts the pipe in place of the x file in one step. The next read of x opens the
        // pipe and blocks.
        QCOMPARE(::rename(pipe_path.constData(), x_path.constData()), 0);

        QTimer beat;
        QSignalSpy beats(&beat, &QTimer::timeout);
        beat.start(10);
        // Ten beats at 10 ms each must arrive while that read is blocked, which holds only if
        // reading runs off the event loop's thread.
        QTRY_VERIFY_WITH_TIMEOUT(beats.count() >= 10, wait_ms);

        // The waiting read gets its value once the pipe is closed; the next
        // one finds a plain file again.
        QCOMPARE(::write(pipe, "8\n", 2), ssize_t(2));
        // The plain file goes back before the pipe is closed. The read after the waiting one then
        // finds a value file, not the pipe again.
        QVERIFY(tree.write(QStringLiteral("in_accel_x_raw"), "2\n"));
        ::close(pipe);
        // 8 × 0.5 = 4 on x for the reading that waited on the pipe; y and z stay 1.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(QVector3D(4.0f, 1.0f, 1.0f)), wait_ms);
        // Later readings come from the restored file, so the last one settles back to (1, 1, 1).
        QTRY_VERIFY_WITH_TIMEOUT(recorder.readings.last() == QVector3D(1.0f, 1.0f, 1.0f), wait_ms);
    }

    void unreadable_scale_gives_no_readings()
    {
        FakeIioTree tree;
        // A letter inside the scale makes start fail, yet the identifier stays the IIO one. The
        // plugin was chosen, then refused to run and reported EIO.
        QVERIFY(tree.write(QStringLiteral("in_accel_scale"), "0.0005x98\n"));
        QVERIFY(tree.write_raw(0, 0, 16384));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a number")));
        QAccelerometer sensor;
        QVERIFY(!sensor.start());
        QCOMPARE(sensor.identifier(), iio_id);
        QCOMPARE(sensor.error(), EIO);
    }

    void rate_is_bounded_by_the_device_data()
    {
        QTest::addColumn<Attributes>("attributes");
        QTest::addColumn<int>("highest");
        QTest::newRow("PinePhone's 50 Hz") << pinephone << 50;
        // 12.5 Hz becomes 12 as the highest whole rate.
        QTest::newRow("fractional rate of the channels")
            << Attributes{{QStringLiteral("in_accel_sampling_frequency"), "12.500000"}} << 12;
        // The largest entry of the list, 952, bounds the range.
        QTest::newRow("rates available")
            << Attributes{{QStringLiteral("sampling_frequency_available"), "10 50 119 238 476 952"}}
            << 952;
        // In the bracketed form, the last of the three numbers, 200, is the top.
        QTest::newRow("rate range available")
            << Attributes{{QStringLiteral("sampling_frequency_available"), "[1 1 200]"}} << 200;
        // Without any rate attribute, the range reaches 1000.
        QTest::newRow("device names no rate") << Attributes{} << 1000;
    }

    void rate_is_bounded_by_the_device()
    {
        QFETCH(Attributes, attributes);
        QFETCH(int, highest);
        FakeIioTree tree;
        QVERIFY(tree.write(attributes));
        QVERIFY(tree.write_raw(0, 0, 16384));
        QAccelerometer sensor;
        // connectToBackend picks the backend without starting the sensor, which is enough to read
        // its rates: one range from 1 up to highest.
        QVERIFY(sensor.connectToBackend());
        QCOMPARE(sensor.availableDataRates(), (qrangelist{qrange(1, highest)}));
    }

    void first_device_with_accelerometer_channels_is_used()
    {
        FakeIioTree tree;
        // A magnetometer first, as on the PinePhone, then two accelerometers.
        QVERIFY(tree.write(QStringLiteral("in_magn_x_raw"), "5\n", 0));
        QVERIFY(tree.write(QStringLiteral("in_accel_scale"), "1\n", 2));
        QVERIFY(tree.write_raw(1, 1, 1, 2));
        // Sorted as text, iio:device10 would come before iio:device2. The expected (1, 1, 1) from
        // device 2 shows devices are taken in numeric order, and device 0 is passed over because
        // it has no accel channels.
        QVERIFY(tree.write(QStringLiteral("in_accel_scale"), "1\n", 10));
        QVERIFY(tree.write_raw(10, 10, 10, 10));

        QAccelerometer sensor;
        RecordingFilter recorder;
        sensor.addFilter(&recorder);
        QVERIFY(sensor.start());
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.readings.isEmpty(), wait_ms);
        // Scale 1 and no matrix make the reading equal the raw counts.
        QCOMPARE(recorder.readings.first(), QVector3D(1.0f, 1.0f, 1.0f));
    }

    void iio_accelerometer_takes_the_place_of_a_trace()
    {
        FakeIioTree tree;
        QVERIFY(tree.write_raw(0, 0, 16384));
        QTemporaryDir dir;
        const QString trace = dir.filePath(QStringLiteral("still.trace"));
        QVERIFY(write_file(trace, "0 0 9.75\n"));
        // Set before the first query, so both the device and the trace are in place when
        // registration is settled in this process.
        qputenv("QUIVERBOLT_ACCEL_TRACE", QFile::encodeName(trace));
        // With both present, only the IIO accelerometer is registered, and it is the default.
        QCOMPARE(accelerometers(), QByteArrayList{iio_id});
        QCOMPARE(QSensor::defaultSensorForType(accelerometer_type()), iio_id);
    }

    void device_without_accelerometer_leaves_the_trace()
    {
        FakeIioTree tree;
        QVERIFY(tree.write(QStringLiteral("in_magn_x_raw"), "5\n"));
        QVERIFY(tree.write(QStringLiteral("in_magn_y_raw"), "5\n"));
        QVERIFY(tree.write(QStringLiteral("in_magn_z_raw"), "5\n"));
        QTemporaryDir dir;
        const QString trace = dir.filePath(QStringLiteral("still.trace"));
        QVERIFY(write_file(trace, "0 0 9.75\n"));
        qputenv("QUIVERBOLT_ACCEL_TRACE", QFile::encodeName(trace));
        // The device has no accel channels and is ignored, so the trace replay is the one
        // registered.
        QCOMPARE(accelerometers(), QByteArrayList{replay_id});
    }

    void platform_accelerometer_stays_the_default()
    {
        FakeIioTree tree;
        QVERIFY(tree.write_raw(0, 0, 16384));
        // An accelerometer of some other origin, the platform's own as far as ours can tell.
        ScriptedAccelerometerFactory other;
        QSensorManager::registerBackend(accelerometer_type(), other_id, &other);
        // While another accelerometer is registered, ours leaves the list. Once that one is
        // unregistered, ours appears again.
        QCOMPARE(accelerometers(), QByteArrayList{other_id});
        QCOMPARE(QSensor::defaultSensorForType(accelerometer_type()), other_id);
        QSensorManager::unregisterBackend(accelerometer_type(), other_id);
        QCOMPARE(accelerometers(), QByteArrayList{iio_id});
    }
};

class TestIioAccelerometerGui : public QObject
{
    Q_OBJECT

private slots:
    void iio_accelerometer_takes_the_place_of_the_mouse()
    {
        FakeIioTree tree;
        QVERIFY(tree.write_raw(0, 0, 16384));
        // Under a QApplication with a device and no trace, the IIO accelerometer is the only one
        // registered.
        QCOMPARE(accelerometers(), QByteArrayList{iio_id});
    }

    // The whole game: the window's own accelerometer, its shake filter and
    // its clock, fed through the fake device as a shaken PinePhone.
    void shaking_the_phone_raises_the_power()
    {
        TestHome home;
        home.make_current();
        // A save in a fresh test home, so the window starts from the first-run state.
        QVERIFY(write_file(home.save_path(), first_run_document()));
        FakeIioTree tree;
        QVERIFY(tree.write(pinephone));
        QVERIFY(tree.write_raw(0, 0, 16384));

        Quiverbolt game;
        auto *counter = game.findChild<QPushButton *>(QStringLiteral("curr_score"));
        auto *sensor = game.findChild<QAccelerometer *>();
        // Only a direct QTimer child counts, so timers deeper in the window are not picked.
        auto *clock = game.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(counter && sensor && clock);
        QCOMPARE(sensor->identifier(), iio_id);
        QVERIFY(sensor->isActive());

        // Lying still, a second of ticks adds nothing.
        QSignalSpy ticks(clock, &QTimer::timeout);
        // At least five ticks pass with the device at rest, and the counter still shows 0.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 5, wait_ms);
        QCOMPARE(counter->text(), QStringLiteral("0"));

        // Shaken hard along the phone's x, which is the chip's -y: ±1.8 g.
        QTimer shaker;
        bool out = false;
        connect(&shaker, &QTimer::timeout, [&] {
            out = !out;
            // 30000 × 0.000598 = 17.94 m/s² either way, and the sign flips every 30 ms.
            QVERIFY(tree.write_raw(0, out ? 30000 : -30000, 16384));
        });
        shaker.start(30);
        QTRY_VERIFY_WITH_TIMEOUT(counter->text().toInt() > 50, wait_ms);
        // The counter text must equal the game state's power, so the shown number and the state
        // agree.
        QCOMPARE(counter->text(), QString::number(game_state().power));
    }
};

class TestIioAccelerometer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The child processes load the game's sensor plugins from there.
        QVERIFY2(qEnvironmentVariableIsSet("QT_PLUGIN_PATH"),
                 "QT_PLUGIN_PATH must name the build's plugins folder");
    }

    void check_passes_in_a_process_of_its_own_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("check");
        // One row per check of each class. The kind tells the child which application to create.
        add_check_rows(QStringLiteral("core"), TestIioAccelerometerCore::staticMetaObject);
        add_check_rows(QStringLiteral("gui"), TestIioAccelerometerGui::staticMetaObject);
    }

    void check_passes_in_a_process_of_its_own()
    {
        QFETCH(QString, kind);
        QFETCH(QString, check);

        QTemporaryDir folders;
        QVERIFY(folders.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Trace variables are removed, so no replay source reaches a check unless the check sets
        // one itself.
        environment.remove(QStringLiteral("QUIVERBOLT_ACCEL_TRACE"));
        environment.remove(QStringLiteral("QT_ACCEL_FILEPATH"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Config folders live inside the temporary folder, so a check never reads or writes the
        // user's settings.
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"),
                           folders.filePath(QStringLiteral("etc")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           folders.filePath(QStringLiteral("home")));
        // No device until a check makes one; no buses, no MCE, no screen saver.
        environment.insert(QStringLiteral("QUIVERBOLT_IIO_ROOT"),
                           folders.filePath(QStringLiteral("no-devices")));
        // Both bus addresses name a socket path that does not exist, so any bus connection fails.
        const QString nowhere =
            QStringLiteral("unix:path=") + folders.filePath(QStringLiteral("no-bus"));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), nowhere);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), nowhere);

        const Run result = run_check(kind, check, environment);
        // The child's output becomes the failure message.
        QVERIFY2(result.exit_code == 0, result.output.constData());

    }
};

int main(int argc, char *argv[])
{
    // A non-negative result is the exit code of a single check this process was asked to run.
    // Otherwise this is the parent, and it runs every check as a child under a QCoreApplication.
    const int check = run_check_if_asked<TestIioAccelerometerCore, TestIioAccelerometerGui, QApplication>(
        argc, argv);
    if (check >= 0)
        return check;
    QCoreApplication app(argc, argv);
    TestIioAccelerometer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_iio_accelerometer.moc"
