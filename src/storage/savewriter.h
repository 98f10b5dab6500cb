// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

struct GameState;

// The document that save_xml writes for a state, byte for byte.
QByteArray save_document(const GameState &state);

// The fixed document that a first start writes after the terms are accepted.
QByteArray first_run_document();

// Replaces the file at path with document atomically: the path always holds
// either the old or the new complete document. False when anything failed,
// in which case the old file is untouched.
bool write_save_file(const QString &path, const QByteArray &document);
