// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "app/quiverbolt.h"
#include "app/resources.h"
#include "app/screenfit.h"
#include "app/windowsystem.h"

#include "constants.h"

#include <QApplication>

int main(int argc, char **argv)
{
    init_resources();
    const bool chose_wayland = prefer_wayland();
    QApplication app(argc, argv);
    if (chose_wayland)
        forget_platform_choice();
    // A Wayland shell finds the window's launcher entry, icon and name by this id.
    QGuiApplication::setDesktopFileName(QLatin1String(quiverbolt::app_id));
    // The stand-in accelerometer ships in a folder of the game's own, so that
    // no other Qt program sees it. Qt skips the folder where it does not exist.
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                     QLatin1String(quiverbolt::plugin_dir_from_binary));
    Quiverbolt window;
    const std::unique_ptr<FitView> fitted = show_main_window(window);
    return app.exec();
}
