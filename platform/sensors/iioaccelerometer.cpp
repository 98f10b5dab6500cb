// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "iioaccelerometer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(iio_log, "quiverbolt.sensors.iio")

// The readings per second when the game does not ask for a rate, as the
// trace replay and the mouse deliver them.
constexpr int default_rate = 100;
// QTimer counts whole milliseconds.
constexpr int max_rate = 1000;
// The index order x, y, z is also the order of the axes array, of the raw values and of the mount
// matrix's columns.
constexpr char axis_names[3] = {'x', 'y', 'z'};

// Steady clock, so reading timestamps never jump when the wall clock is set; the epoch is
// unspecified, so only differences between timestamps mean anything.
quint64 monotonic_usecs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return quint64(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

// For 'y' this gives "in_accel_y_raw"; a device counts as an accelerometer only when all three
// such files exist.
QString raw_name(char axis)
{
    return QStringLiteral("in_accel_%1_raw").arg(QLatin1Char(axis));
}

// The attribute's text, or nothing when the file cannot be read; then
// error, when given, says why.
std::optional<QByteArray> read_attribute(const QString &path, QString *error = nullptr)
{
    QFile file(path);
    QByteArray text;
    // Success is judged by error() after open and read, so a readable but empty file gives an
    // empty array, while a failed open or read gives nothing.
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        text = file.read(256);
    if (file.error() == QFileDevice::NoError)
        return text;
    if (error)
        *error = file.errorString();
    return std::nullopt;
}

// The first of the named attributes that exists: its path, or empty.
QString first_existing(const QString &device, std::initializer_list<QString> names)
{
    // The names are tried in order of preference; the first that exists wins, even if it later
    // proves unreadable.
    for (const QString &name : names) {
        const QString path = device + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

// Reads a per-channel attribute, falling back to the one the channels
// share (in_accel_x_scale, then in_accel_scale). Absent, it is fallback;
// present but unreadable, it is nothing.
std::optional<double> channel_value(const QString &device, char axis, const QString &what,
                                    double fallback)
{
    // For axis 'x' and "scale", tries in_accel_x_scale, then in_accel_scale.
    const QString path =
        first_existing(device, {QStringLiteral("in_accel_%1_%2").arg(QLatin1Char(axis)).arg(what),
                                QStringLiteral("in_accel_%1").arg(what)});
    if (path.isEmpty())
        return fallback;
    const std::optional<QByteArray> text = read_attribute(path);
    // A failed read and unparsable text both end as nothing, with one warning.
    const std::optional<double> value = text ? parse_iio_number(*text) : std::nullopt;
    if (!value)
        qCWarning(iio_log, "%s: not a number", qUtf8Printable(path));
    return value;
}

// "12.5", or "12.5 25 50 100", or a range "[12.5 12.5 400]": the highest rate named.
int highest_rate(const QByteArray &text)
{
    double highest = 0.0;
    QByteArray words = text;
    // Brackets become spaces, so "[12.5 12.5 400]" splits into 12.5, 12.5 and 400, giving 400;
    // words that are not numbers are skipped.
    words.replace('[', ' ').replace(']', ' ');
    for (const QByteArray &word : words.simplified().split(' ')) {
        if (const std::optional<double> rate = parse_iio_number(word))
            highest = std::max(highest, *rate);
    }
    // Zero means the rate is unknown; callers then fall back to their own limits.
    if (highest <= 0.0)
        return 0;
    // Truncates, then clamps: 12.5 gives 12, 0.5 gives 1, 5000 gives 1000.
    return std::clamp(int(highest), 1, max_rate);
}

} // namespace

QString iio_root()
{
    // An empty or unset variable falls back to the kernel's sysfs folder.
    const QString root = QString::fromLocal8Bit(qgetenv("QUIVERBOLT_IIO_ROOT"));
    return root.isEmpty() ? QStringLiteral("/sys/bus/iio/devices") : root;
}

QString find_iio_accelerometer(const QString &root)
{
    const QDir dir(root);
    QStringList names = dir.entryList({QStringLiteral("iio:device*")},
                                      QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // mid(10) drops the ten characters of "iio:device", so devices sort by number: device2 comes
    // before device10, which a text sort would reverse.
    const auto number = [](const QString &name) { return name.mid(10).toInt(); };
    std::sort(names.begin(), names.end(),
              [&](const QString &a, const QString &b) { return number(a) < number(b); });
    for (const QString &name : std::as_const(names)) {
        const QString device = dir.filePath(name);
        // The lowest-numbered device with all three raw channels is chosen.
        if (std::all_of(std::begin(axis_names), std::end(axis_names), [&](char axis) {
                return QFileInfo::exists(device + QLatin1Char('/') + raw_name(axis));
            }))
            return device;
    }
    return QString();
}

std::optional<double> parse_iio_number(const QByteArray &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Trimming lets sysfs text with a trailing newline parse; infinite and NaN values are rejected
    // like text.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<MountMatrix> parse_mount_matrix(const QByteArray &text)
{
    // Expects three rows split by ';' of three cells split by ','; "0, 1, 0; -1, 0, 0; 0, 0, 1" is
    // stored row-major in matrix[row * 3 + column].
    const QList<QByteArray> rows = text.trimmed().split(';');
    if (rows.size() != 3)
        return std::nullopt;
    MountMatrix matrix{};
    for (int row = 0; row < 3; ++row) {
        const QList<QByteArray> cells = rows.at(row).split(',');
        if (cells.size() != 3)
            return std::nullopt;
        for (int column = 0; column < 3; ++column) {
            const std::optional<double> cell = parse_iio_number(cells.at(column));
            if (!cell)
                return std::nullopt;
            matrix[row * 3 + column] = *cell;
        }
    }
    return matrix;
}

void IioPoller::start(const std::array<IioAxis, 3> &new_axes, const MountMatrix &new_matrix,
                      int interval_ms)
{
    // A restart replaces axes and matrix and clears the flag, so the first bad value after it is
    // reported again.
    axes = new_axes;
    matrix = new_matrix;
    reported_bad_value = false;
    if (!timer) {
        // Created on first start, which runs in the poller's thread, and parented to the poller so
        // the timer lives and dies with it.
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, &IioPoller::take_reading);
    }
    timer->start(interval_ms);
}

void IioPoller::stop()
{
    if (timer)
        timer->stop();
}

void IioPoller::take_reading()
{
    std::array<double, 3> values{};
    for (int i = 0; i < 3; ++i) {
        const IioAxis &axis = axes[i];
        QString error;
        const std::optional<QByteArray> text = read_attribute(axis.raw_path, &error);
        // A read that fails because the file no longer exists means the device was removed:
        // polling stops for good and the backend is told.
        if (!text && !QFileInfo::exists(axis.raw_path)) {
            qCWarning(iio_log, "%s is gone", qUtf8Printable(QFileInfo(axis.raw_path).path()));
            stop();
            emit gone();
            return;
        }
        const std::optional<double> raw = text ? parse_iio_number(*text) : std::nullopt;
        // One bad axis drops the whole reading rather than emitting a partial one, and only the
        // first of a run of bad readings is logged.
        if (!raw) {
            // A driver whose buffer another program has enabled (for one,
            // iio-sensor-proxy) answers "busy" until that program lets go.
            if (!reported_bad_value)
                qCWarning(iio_log, "%s: %s, reading skipped", qUtf8Printable(axis.raw_path),
                          text ? "not a number" : qUtf8Printable(error));
            reported_bad_value = true;
            return;
        }
        // For example raw 512, offset 0 and scale 0.0192 give 9.8304.
        values[i] = (*raw + axis.offset) * axis.scale;
    }
    reported_bad_value = false;

    std::array<double, 3> phone{};
    // Each phone axis is a row of the matrix times the device values: with "0,1,0;-1,0,0;0,0,1"
    // the device's (a, b, c) becomes (b, -a, c).
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            phone[row] += matrix[row * 3 + column] * values[column];
    }
    // + 0.0 turns a -0.0 from a negative matrix entry into 0.0.
    emit sampled(phone[0] + 0.0, phone[1] + 0.0, phone[2] + 0.0);
}

IioAccelerometerBackend::IioAccelerometerBackend(const QString &device, QSensor *sensor)
    : QSensorBackend(sensor), device(device), poller(new IioPoller)
{
    setReading<QAccelerometerReading>(&reading);
    setDescription(QStringLiteral("Linux IIO accelerometer %1").arg(QFileInfo(device).fileName()));
    const int rate = device_rate();
    // The rate range tops out at the device's own rate, or at max_rate when the device does not
    // name one.
    addDataRate(1, rate > 0 ? rate : max_rate);

    // The poller has no parent so it can move to the worker thread; sampled and gone cross
    // threads, so deliver and the lambda run queued in the backend's thread.
    poller->moveToThread(&thread);
    connect(&thread, &QThread::finished, poller, &QObject::deleteLater);
    connect(poller, &IioPoller::sampled, this, &IioAccelerometerBackend::deliver);
    // A removal noticed after stop is ignored, so a stopped sensor reports no error.
    connect(poller, &IioPoller::gone, this, [this] {
        if (running)
            fail(ENODEV);
    });
    thread.start();
}

IioAccelerometerBackend::~IioAccelerometerBackend()
{
    // Waits for a read under way, then the poller goes with its thread.
    thread.quit();
    // quit alone would let the poller's deleteLater race with destruction; waiting lets the thread
    // finish its current read first.
    thread.wait();
}

int IioAccelerometerBackend::device_rate() const
{
    // The current frequency attributes are tried before the lists of available ones; an unreadable
    // file reads as empty and gives 0.
    const QString path =
        first_existing(device, {QStringLiteral("in_accel_sampling_frequency"),
                                QStringLiteral("sampling_frequency"),
                                QStringLiteral("in_accel_sampling_frequency_available"),
                                QStringLiteral("sampling_frequency_available")});
    if (path.isEmpty())
        return 0;
    return highest_rate(read_attribute(path).value_or(QByteArray()));
}

void IioAccelerometerBackend::start()
{
    if (!QFileInfo::exists(device)) {
        qCWarning(iio_log, "%s is gone", qUtf8Printable(device));
        fail(ENODEV);
        return;
    }
    const std::array<IioAxis, 3> axes = read_axes();
    // read_axes leaves raw_path empty for an axis whose scale or offset could not be parsed.
    if (std::any_of(axes.begin(), axes.end(),
                    [](const IioAxis &axis) { return axis.raw_path.isEmpty(); })) {
        fail(EIO);
        return;
    }
    const MountMatrix matrix = read_matrix();

    int rate = sensor()->dataRate() > 0 ? sensor()->dataRate() : default_rate;
    // Polling faster than the device samples would count one sample many times.
    if (const int bound = device_rate(); bound > 0)
        rate = std::min(rate, bound);
    rate = std::clamp(rate, 1, max_rate);
    // For example 100 readings per second give 10 ms, and 30 give qRound(33.3) = 33 ms.
    const int interval_ms = qRound(1000.0 / rate);

    // Set before polling starts so the first queued sample is not dropped by deliver.
    running = true;
    // Axes and matrix are captured by value, and the call runs in the poller's thread, where its
    // timer must be started.
    QMetaObject::invokeMethod(poller, [poller = poller, axes, matrix, interval_ms] {
        poller->start(axes, matrix, interval_ms);
    });
}

void IioAccelerometerBackend::stop()
{
    // Cleared first, so samples already queued before the poller stops are dropped in deliver.
    running = false;
    QMetaObject::invokeMethod(poller, [poller = poller] { poller->stop(); });
}

std::array<IioAxis, 3> IioAccelerometerBackend::read_axes() const
{
    std::array<IioAxis, 3> axes;
    for (int i = 0; i < 3; ++i) {
        const char axis = axis_names[i];
        const std::optional<double> scale =
            channel_value(device, axis, QStringLiteral("scale"), 1.0);
        const std::optional<double> offset =
            channel_value(device, axis, QStringLiteral("offset"), 0.0);
        // A value in unknown units would make every reading wrong: no readings instead.
        if (scale && offset)
            axes[i] = IioAxis{device + QLatin1Char('/') + raw_name(axis), *scale, *offset};
    }
    return axes;
}

MountMatrix IioAccelerometerBackend::read_matrix() const
{
    const QString path =
        first_existing(device, {QStringLiteral("in_accel_mount_matrix"),
                                QStringLiteral("in_mount_matrix"), QStringLiteral("mount_matrix")});
    if (path.isEmpty())
        return identity_matrix;
    const std::optional<QByteArray> text = read_attribute(path);
    if (const std::optional<MountMatrix> mounted = text ? parse_mount_matrix(*text) : std::nullopt)
        return *mounted;
    qCWarning(iio_log, "%s: not a mount matrix, the axes are taken as they are",
              qUtf8Printable(path));
    return identity_matrix;
}

// Runs in the backend's thread; the reading object is the one registered in the constructor, so
// newReadingAvailable hands these values to the sensor.
void IioAccelerometerBackend::deliver(double x, double y, double z)
{
    if (!running)
        return;
    reading.setTimestamp(monotonic_usecs());
    reading.setX(x);
    reading.setY(y);
    reading.setZ(z);
    newReadingAvailable();
}

void IioAccelerometerBackend::fail(int error)
{
    running = false;
    // Stops polling in the poller's thread, then reports the error before announcing the stop.
    QMetaObject::invokeMethod(poller, [poller = poller] { poller->stop(); });
    sensorError(error);
    sensorStopped();
}
