// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

// Reading a phone's screen as its user reads it: text through OCR
// (tesseract), the on-screen keyboard's keys by their shapes and labels.
// Every rectangle is in the screenshot's (physical) pixels.

// One key of the on-screen keyboard: where it is and, for the letters'
// keys, the letter it shows (empty for every other key).
struct ScreenKey
{
    QRect area;
    QString label;
};

// A word found on the screen and where it is.
struct ScreenWord
{
    QRect area;
    QString text;
};

// Whether tesseract is there to read with; empty when it is.
QString missing_reader();

// The keys of the on-screen keyboard at the bottom of the screen: rows of
// keys on the keyboard's own plain background, the letters' keys read
// through tesseract. Empty, with the reason in error, when there is no
// keyboard there.
QList<ScreenKey> keyboard_keys(const QImage &shot, QString *error = nullptr);

// The words the screen shows, light on dark or dark on light.
QList<ScreenWord> screen_words(const QImage &shot);
