// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

// The save file: where it lives, its writer and its reader.
#include "storage/savereader.h"
#include "storage/savewriter.h"

#include <QString>

// The save file's path: "quiverbolt.save" in the documents folder, worked
// out once and fixed for the whole run.
QString save_file_path();
