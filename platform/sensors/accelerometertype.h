// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QAccelerometer>

// The name under which Qt Sensors registers accelerometer backends
// ("QAccelerometer" on every Qt). Qt 6 renamed the class's constant that
// holds it from QAccelerometer::type to QAccelerometer::sensorType.
inline const char *accelerometer_type()
{
#if QT_VERSION_MAJOR >= 6
    return QAccelerometer::sensorType;
#else
    return QAccelerometer::type;
#endif
}
