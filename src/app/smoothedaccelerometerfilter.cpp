// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "app/smoothedaccelerometerfilter.h"

smoothedaccelerometerfilter::smoothedaccelerometerfilter(GameState &state, QObject *parent)
    : QObject(parent), meter(state)
{}

smoothedaccelerometerfilter::~smoothedaccelerometerfilter() = default;

// Always returns true, so every reading is passed on to the remaining filters and to listeners.
bool smoothedaccelerometerfilter::filter(QAccelerometerReading *reading)
{
    // The phone's sensor framework hands over single-precision values.
    float x = static_cast<float>(reading->x());
    float y = static_cast<float>(reading->y());
    float z = static_cast<float>(reading->z());
    // Values are written back only when smoothed. Otherwise the reading keeps its original
    // double-precision values.
    if (meter.take_reading(x, y, z)) {
        reading->setX(x);
        reading->setY(y);
        reading->setZ(z);
    }
    return true;
}
