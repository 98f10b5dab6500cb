// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "storage/savefile.h"

#include "constants.h"

#include <QDir>
#include <QStandardPaths>

QString save_file_path()
{
    static const QString path = [] {
        QString folder = QString::fromUtf8(quiverbolt::documents_dir);
        if (folder.isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QDir(folder).filePath(QString::fromLatin1(quiverbolt::save_file_name));
    }();
    return path;
}
