// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QPoint>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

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

// A word on the screen as it reads: upright, or turned a quarter turn
// clockwise as the game turns itself on an upright screen.
struct Reading
{
    QRect box;          // in the screenshot's pixels
    QPoint field;       // the first white pixel past the word, along its line; null if none
    int turn = 0;       // 0 where it reads upright, 90 where turned clockwise
    bool found = false;
    // How tall its letters stand, across its line.
    int height() const { return turn ? box.width() : box.height(); }
};

// Finds word on the screen (case aside), read at the given turns (0, 90),
// and the text field that follows it on its line (a white box, as a line
// edit is drawn).
Reading read_word(const QImage &shot, const QString &word, const QList<int> &turns = {0, 90});
// The same for several words, read at once: a reading for each, in order.
QList<Reading> read_words(const QImage &shot, const QStringList &words,
                          const QList<int> &turns = {0, 90});

// Whether the field after an upright caption shows the words, read inside
// the field's frame (which would read as part of the text).
bool field_reads(const QImage &shot, const Reading &caption, const QString &text);

// Types text by tapping the keys of the on-screen keyboard: small letters,
// off the space bar's row, and spaces (the widest key without a label). The keys' areas are in
// physical pixels; tap takes the key's centre in them. False, with the
// reason in error, when a key is missing or a tap failed.
bool tap_keys(const QList<ScreenKey> &keys, const QString &text,
              const std::function<bool(const QPoint &)> &tap, QString *error);
