// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "support/scriptedaccelerometer.h"

#include "accelerometertype.h"

#include <QSensorManager>

ScriptedAccelerometer::ScriptedAccelerometer(QSensor *sensor) : QSensorBackend(sensor)
{
    device_reading = setReading<QAccelerometerReading>(nullptr);
}

QSensorBackend *ScriptedAccelerometerFactory::createBackend(QSensor *sensor)
{
    // Kept so a test can reach the backend that connectToBackend just made, since the sensor gives
    // no handle to it.
    last_made = new ScriptedAccelerometer(sensor);
    return last_made;
}

void ScriptedAccelerometerFactory::make_default(const QByteArray &id)
{
    // Registering an id that is already registered is skipped, so this can be called more than
    // once.
    if (!QSensorManager::isBackendRegistered(accelerometer_type(), id))
        QSensorManager::registerBackend(accelerometer_type(), id, this);
    // Sensors made without an identifier then attach to this factory's backend.
    QSensorManager::setDefaultBackend(accelerometer_type(), id);
}
