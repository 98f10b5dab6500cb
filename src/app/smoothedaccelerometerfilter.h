// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "game/shake.h"

#include <QAccelerometerFilter>
#include <QObject>

struct GameState;

// Sits in the accelerometer's filter chain and hands each reading to the
// game's ShakeMeter, which smooths the jitter of a still phone and adds the
// reading's intensity into the game state. Every reading is passed on,
// smoothed where it was jitter.
class smoothedaccelerometerfilter : public QObject, public QAccelerometerFilter
{
public:
    explicit smoothedaccelerometerfilter(GameState &state, QObject *parent = nullptr);
    ~smoothedaccelerometerfilter() override;

    bool filter(QAccelerometerReading *reading) override;

private:
    ShakeMeter meter;
};
