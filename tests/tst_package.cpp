// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT

#include "game/gamestate.h"
#include "storage/savefile.h"
#include "support/files.h"
#include "support/runprogram.h"
#include "support/testhome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <utility>

namespace {

// Where the package puts things, below its root.
const QString bin_dir = QStringLiteral("usr/" QUIVERBOLT_INSTALL_BINDIR);
// The install directory macros are string literals, joined to "usr/" at compile time. Paths here
// are relative to the unpacked package root with no leading slash, and root_path prefixes them.
const QString data_dir = QStringLiteral("usr/" QUIVERBOLT_INSTALL_DATADIR);
const QString game_lib_dir = QStringLiteral("usr/" QUIVERBOLT_INSTALL_LIBDIR "/quiverbolt");
// The launcher entry's Exec must equal this path with a '/' in front, and the architecture test
// reads the ELF header of this file.
const QString binary = bin_dir + QStringLiteral("/quiverbolt");
const QString app_id = QStringLiteral(QUIVERBOLT_APP_ID);
// The entry's file name is the app id plus ".desktop". The Wayland test and the metainfo test both
// compare against this name.
const QString desktop_entry =
    data_dir + QStringLiteral("/applications/") + app_id + QStringLiteral(".desktop");
const QString metainfo =
    data_dir + QStringLiteral("/metainfo/") + app_id + QStringLiteral(".metainfo.xml");
const QString icons_dir = data_dir + QStringLiteral("/icons/hicolor/");
// This 48-pixel icon is also the first entry of grid_icons.
const QString icon = icons_dir + QStringLiteral("48x48/apps/quiverbolt.png");
// Tags the package's lintian run leaves out, each with its reason.
const QString lintian_overrides = data_dir + QStringLiteral("/lintian/overrides/quiverbolt");
const QString scalable_icon = icons_dir + QStringLiteral("scalable/apps/quiverbolt.svg");
// Order matters: launcher_icon_comes_at_app_grid_sizes_data pairs entry i with the i-th size of
// {48, 64, 128, 256}.
const QStringList grid_icons = {icon, icons_dir + QStringLiteral("64x64/apps/quiverbolt.png"),
                                icons_dir + QStringLiteral("128x128/apps/quiverbolt.png"),
                                icons_dir + QStringLiteral("256x256/apps/quiverbolt.png")};
// The packages of another build of this source tree, a cross-build for
// phones, are checked by this test too: QUIVERBOLT_PACKAGE_BUILD names its
// build folder, and QUIVERBOLT_PACKAGE_EMULATOR the user-mode emulator
// (qemu-aarch64) that runs its programs here. By default the test checks the
// packages of its own build.
const QString package_build = qEnvironmentVariable("QUIVERBOLT_PACKAGE_BUILD");
// Points to the build's own CPack configuration unless QUIVERBOLT_PACKAGE_BUILD names another
// build folder.
const QString cpack_config = package_build.isEmpty()
                                 ? QStringLiteral(QUIVERBOLT_CPACK_CONFIG)
                                 : package_build + QStringLiteral("/CPackConfig.cmake");
// The rating server's package comes from a separate CPack configuration of the same build.
const QString cpack_server_config =
    package_build.isEmpty() ? QStringLiteral(QUIVERBOLT_CPACK_SERVER_CONFIG)
                            : package_build + QStringLiteral("/CPackServerConfig.cmake");
// Empty where the packaged programs run natively.
const QString emulator =
    qEnvironmentVariable("QUIVERBOLT_PACKAGE_EMULATOR", QStringLiteral(QUIVERBOLT_EMULATOR));
// An emulated game starts many times slower than a native one.
const int start_timeout_ms = emulator.isEmpty() ? 20000 : 120000;
// The plugin must be in the package, must be loaded by the started game, and must have the
// binary's architecture.
const QString sensor_plugin =
    game_lib_dir + QStringLiteral("/plugins/sensors/" QUIVERBOLT_SENSOR_PLUGIN);

// Every file below dir, hidden ones included, as paths relative to it.
QStringList files_below(const QString &dir)
{
    // The listing serves as a snapshot: tests compare the listings taken before and after the game
    // runs.
    QStringList files;
    // QDir::Hidden and QDir::System also catch dotfiles, sockets and other special files.
    // Directories are not listed, so a new empty folder goes unnoticed.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    // Sorting makes two listings of the same files compare equal whatever order the iterator
    // visits them in.
    files.sort();
    return files;
}

// What the loader leaves in the save file after starting on document.
QByteArray save_file_after_start(const QByteArray &document)
{
    // The state is filled by the loader from document and is read back only if the loader rejected
    // the key.
    GameState state;
    const LoadedSave loaded = load_document(document, state);
    // When the key is rejected, the expected file is the document that save_document writes for
    // the loaded state; otherwise the file must stay byte for byte as written.
    return loaded.key_rejected ? save_document(state) : document;
}

} // namespace

// QtTest runs the private slots in the order they are declared, after initTestCase, and pairs each
// slot with the "_data" slot of the same name.
class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    // Builds both packages once and unpacks the game's package into root. Every later test reads
    // deb, server_deb and root.
    void initTestCase();

    void package_holds_the_game_files();
    void package_holds_the_game_files_data();
    void package_installs_nothing_else();
    void icon_is_a_48_pixel_square();
    void launcher_entry_runs_the_installed_binary();
    void control_fields_describe_a_game_package();
    void depends_names_the_qt_runtime();
    void depends_names_the_qt_runtime_data();
    void installed_game_starts_and_writes_only_its_save_file();
    void installed_game_loads_its_sensor_plugin();
    void installed_game_accepts_terms_and_writes_first_run_file();
    void installed_game_names_its_launcher_entry_to_wayland();
    void launcher_icon_comes_at_app_grid_sizes();
    void launcher_icon_comes_at_app_grid_sizes_data();
    void scalable_icon_is_svg();
    void launcher_entry_offers_the_game_on_phones();
    void launcher_entry_passes_desktop_file_validate();
    void metainfo_passes_appstreamcli_validate();
    void metainfo_describes_the_game_for_phones();
    void architecture_is_that_of_the_binaries();
    void architecture_is_that_of_the_binaries_data();
    void depends_are_installed_for_the_package_architecture();
    void depends_are_installed_for_the_package_architecture_data();
    void package_passes_lintian();
    void package_passes_lintian_data();

private:
    QString root_path(const QString &relative) const { return root + QLatin1Char('/') + relative; }
    // Reads a field from the game's package; use control_field_of for the server's package.
    QString control_field(const QString &name) const { return control_field_of(deb, name); }
    static QString control_field_of(const QString &package, const QString &name);
    QMap<QByteArray, QByteArray> launcher_entry_keys() const;
    void write_accepted_save_file();
    void start_installed_game(QProcess &game, QByteArray &log, const QString &cwd);
    void start_game_process(QProcess &game, const QProcessEnvironment &env, const QString &cwd);
    QString package_architecture() const { return control_field(QStringLiteral("Architecture")); }

    // Supplies the environment, the home folder and the save path for every game this test starts.
    TestHome home;
    // Holds out, server-out, root and server-root. QTemporaryDir removes all of it when the test
    // object is destroyed.
    QTemporaryDir work;
    QString deb;
    QString server_deb;
    QString root;
};

void TestPackage::initTestCase()
{
    QVERIFY(work.isValid());
    // A QSKIP in initTestCase skips every test of the case, since none can run without an unpacked
    // package.
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
        QSKIP("dpkg-deb is not installed");

    // cpack installs the build tree (building what is out of date first) and
    // leaves the package in a folder of our own.
    const QString out = work.filePath(QStringLiteral("out"));
    // Five minutes, since cpack may first have to build whatever is out of date.
    const Run cpack =
        run(QStringLiteral(QUIVERBOLT_CPACK),
            {QStringLiteral("--config"), cpack_config, QStringLiteral("-B"), out}, 300000);
    QVERIFY2(cpack.exit_code == 0, cpack.output.constData());

    const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // The out folder is new, so exactly one .deb means the configuration produced a single
    // package.
    QCOMPARE(debs.size(), 1);
    deb = QDir(out).filePath(debs.first());

    // The rating server's package, from the same build.
    const QString server_out = work.filePath(QStringLiteral("server-out"));
    const Run server_cpack =
        run(QStringLiteral(QUIVERBOLT_CPACK),
            {QStringLiteral("--config"), cpack_server_config, QStringLiteral("-B"), server_out},
            300000);
    QVERIFY2(server_cpack.exit_code == 0, server_cpack.output.constData());
    const QStringList server_debs =
        QDir(server_out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(server_debs.size(), 1);
    server_deb = QDir(server_out).filePath(server_debs.first());

    root = work.filePath(QStringLiteral("root"));
    // Only the game's package is unpacked here; architecture_is_that_of_the_binaries unpacks the
    // server's package itself.
    const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root});
    QVERIFY2(unpack.exit_code == 0, unpack.output.constData());
}

QString TestPackage::control_field_of(const QString &package, const QString &name)
{
    const Run field = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), package, name});
    // A failed query returns an empty string, so a missing field fails the comparisons that use it
    // rather than aborting them.
    return field.exit_code == 0 ? QString::fromUtf8(field.output).trimmed() : QString();
}

void TestPackage::package_holds_the_game_files_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("game") << binary << true;
    QTest::newRow("launcher entry") << desktop_entry << false;
    QTest::newRow("icon") << icon << false;
    QTest::newRow("sensor plugin") << sensor_plugin << false;
}

void TestPackage::package_holds_the_game_files()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo file(root_path(path));
    QVERIFY2(file.isFile(), qPrintable(path));
    // A file that exists but is empty fails here.
    QVERIFY(file.size() > 0);
    // The execute bit is checked only for rows marked executable, which is only the game binary.
    if (executable)
        QVERIFY(file.isExecutable());
}

void TestPackage::package_installs_nothing_else()
{
    // The game's own folders may hold whatever the game needs; nothing else
    // (headers, static libraries, test programs) belongs in the package.
    const QStringList own_folders = {game_lib_dir + QLatin1Char('/'),
                                     data_dir + QStringLiteral("/quiverbolt/"),
                                     data_dir + QStringLiteral("/doc/quiverbolt/")};
    for (const QString &file : files_below(root)) {
        const bool own_folder = std::any_of(own_folders.begin(), own_folders.end(),
                                            [&](const QString &f) { return file.startsWith(f); });
        // Files outside the game's own folders are allowed only by their exact path.
        const bool known = file == binary || file == desktop_entry || grid_icons.contains(file) ||
                           file == scalable_icon || file == metainfo || file == lintian_overrides;
        QVERIFY2(own_folder || known, qPrintable(QStringLiteral("unexpected file ") + file));
    }
}

void TestPackage::icon_is_a_48_pixel_square()
{
    // Loading with the "PNG" format forced makes a file in any other format give a null image.
    const QImage image(root_path(icon), "PNG");
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(48, 48));
}

void TestPackage::launcher_entry_runs_the_installed_binary()
{
    const QByteArray entry = read_file(root_path(desktop_entry));
    // The raw bytes are checked before trimming, so a stray CR or a missing final newline fails.
    QVERIFY(!entry.contains('\r'));
    QVERIFY(entry.endsWith('\n'));

    // trimmed() drops the final newline, so the split leaves no empty last line.
    const QList<QByteArray> lines = entry.trimmed().split('\n');
    QCOMPARE(lines.first(), QByteArray("[Desktop Entry]"));
    QMap<QByteArray, QByteArray> keys;
    for (const QByteArray &line : lines.mid(1)) {
        const int equals = line.indexOf('=');
        // An index of -1 (no '=') or 0 (empty key) fails. Blank lines, comment lines and other
        // group headers therefore fail too.
        QVERIFY2(equals > 0, line.constData());
        // A key that appears twice fails instead of having its later value win.
        QVERIFY2(!keys.contains(line.left(equals)), line.constData());
        keys.insert(line.left(equals), line.mid(equals + 1));
    }
    QCOMPARE(keys.value("Type"), QByteArray("Application"));
    QCOMPARE(keys.value("Name"), QByteArray("QuiverBolt"));
    QCOMPARE(keys.value("Comment"), QByteArray("Move your phone!"));
    QCOMPARE(keys.value("Icon"), QByteArray("quiverbolt"));
    QCOMPARE(keys.value("Categories"), QByteArray("Game;"));
    // The absolute path where the package puts the game, not the build tree's prefix.
    QCOMPARE(keys.value("Exec"), QByteArray('/' + binary.toUtf8()));
    // The absolute Exec path is resolved inside the unpacked tree, e.g. root +
    // "/usr/bin/quiverbolt".
    QVERIFY(QFileInfo(root + QString::fromUtf8(keys.value("Exec"))).isExecutable());

    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The validator is optional here; launcher_entry_passes_desktop_file_validate requires it.
    if (!validator.isEmpty()) {
        const Run validate = run(validator, {root_path(desktop_entry)});
        QVERIFY2(validate.exit_code == 0 && validate.output.isEmpty(), validate.output.constData());
    }
}

void TestPackage::control_fields_describe_a_game_package()
{
    QCOMPARE(control_field(QStringLiteral("Package")), QStringLiteral("quiverbolt"));
    // The package version must match the version the build was configured with.
    QCOMPARE(control_field(QStringLiteral("Version")), QStringLiteral(QUIVERBOLT_VERSION));
    QCOMPARE(control_field(QStringLiteral("Section")), QStringLiteral("games"));
    QVERIFY(!control_field(QStringLiteral("Maintainer")).isEmpty());
    QVERIFY(!control_field(QStringLiteral("Description")).isEmpty());
}

// The runtime of the Qt the game was built with; with Qt 6, Debian keeps the
// platform plugins out of Qt GUI's package.
void TestPackage::depends_names_the_qt_runtime_data()
{
    QTest::addColumn<QString>("package");
#if QT_VERSION_MAJOR >= 6
    // The Qt 6 list names qt6-qpa-plugins in place of Qt 5's qtwayland5.
    for (const char *name : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6",
                             "libqt6dbus6", "libqt6sensors6", "qt6-qpa-plugins"})
#else
    for (const char *name : {"libqt5core5a", "libqt5gui5", "libqt5widgets5", "libqt5network5",
                             "libqt5dbus5", "libqt5sensors5", "qtwayland5"})
#endif
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestPackage::depends_names_the_qt_runtime()
{
    QFETCH(QString, package);
    // "a (>= 1), b | c" names a, b and c.
    QStringList names;
    const QString depends = control_field(QStringLiteral("Depends"));
    // Commas separate dependencies and '|' separates alternatives. The first word of each is the
    // package name, so "a (>= 1), b | c" yields a, b and c.
    for (const QString &alternatives : depends.split(QLatin1Char(',')))
        for (const QString &relation : alternatives.split(QLatin1Char('|')))
            names << relation.trimmed().section(QLatin1Char(' '), 0, 0);
    // Debian 13 renamed some library packages when time_t became 64 bits
    // wide everywhere (libqt6core6t64).
    QVERIFY2(names.contains(package) || names.contains(package + QStringLiteral("t64")),
             qPrintable(depends));
    // Nothing of the other Qt.
    const QString other_qt = QT_VERSION_MAJOR >= 6 ? QStringLiteral("qt5") : QStringLiteral("qt6");
    // A substring match, so for example "libqt5core5a" contains "qt5".
    for (const QString &name : std::as_const(names))
        QVERIFY2(!name.contains(other_qt), qPrintable(depends));
}

void TestPackage::write_accepted_save_file()
{
    // Accepted terms, so that no dialog holds up the start.
    const QByteArray document = first_run_document();
    // Pins the document's length, so any change to first_run_document shows up here first.
    QCOMPARE(document.size(), 331);
    QVERIFY(write_file(home.save_path(), document));
}

void TestPackage::start_installed_game(QProcess &game, QByteArray &log, const QString &cwd)
{
    // The system bus address names a socket path that does not exist, so the game cannot reach a
    // system bus.
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/quiverbolt-test-bus"));
    // Started as the launcher entry starts it, with no help finding plugins.
    env.remove(QStringLiteral("QT_PLUGIN_PATH"));
    // Qt then reports every plugin folder it searches and every plugin it loads.
    env.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));

    // Merging the channels brings Qt's plugin debug output into the same log the lambda collects.
    game.setProcessChannelMode(QProcess::MergedChannels);
    // The lambda writes to the caller's log and reads the caller's game by reference. The
    // connection ends when game is destroyed, and log must outlive it.
    connect(&game, &QProcess::readyRead, this, [&] { log += game.readAll(); });
    start_game_process(game, env, cwd);
    // A failed QVERIFY in start_game_process only returns from that helper, so the test's failure
    // state is checked here and again by each caller.
    if (QTest::currentTestFailed())
        return;

    // The accelerometer is started after the save file was loaded and any
    // dialog closed; starting it makes Qt search for sensor plugins.
    static const QRegularExpression sensor_search(
        QStringLiteral("checking directory path \"[^\"]*/sensors\""));
    // Each poll converts and searches the whole log gathered so far.
    const auto reached_sensor = [&] { return QString::fromUtf8(log).contains(sensor_search); };
    // Waits until the sensor search is logged or the process ends, whichever comes first. On
    // failure the message shows the last 3000 bytes of the log.
    QTRY_VERIFY2_WITH_TIMEOUT(reached_sensor() || game.state() == QProcess::NotRunning,
                              log.right(3000).constData(), start_timeout_ms);
    // Tells a game that ended early apart from one that reached the sensor search.
    QVERIFY2(reached_sensor(), log.right(3000).constData());
    // waitForFinished returns true if the game exits within a second, which fails the test.
    QVERIFY2(!game.waitForFinished(1000), "the game did not stay up");
}

void TestPackage::installed_game_starts_and_writes_only_its_save_file()
{
    // The save file exists before the snapshots are taken, so a rewrite of it leaves the home
    // listing unchanged.
    write_accepted_save_file();
    const QByteArray document = first_run_document();
    const QStringList home_before = files_below(home.home());
    const QStringList root_before = files_below(root);
    // An empty working directory catches any file the game writes under a relative path.
    QTemporaryDir cwd;

    QProcess game;
    QByteArray log;
    start_installed_game(game, log, cwd.path());
    if (QTest::currentTestFailed())
        return;

    // QProcess::terminate sends SIGTERM on Unix.
    game.terminate();
    QVERIFY(game.waitForFinished(10000));
    // Ended by our SIGTERM, not by a crash of its own.
    QCOMPARE(game.exitStatus(), QProcess::CrashExit);
    QCOMPARE(game.exitCode(), SIGTERM);

    QCOMPARE(files_below(home.home()), home_before);
    // Compares with save_file_after_start, because the loader may rewrite a document whose key it
    // rejects.
    QCOMPARE(read_file(home.save_path()), save_file_after_start(document));
    QCOMPARE(files_below(root), root_before);
    QCOMPARE(files_below(cwd.path()), QStringList());
}

void TestPackage::installed_game_loads_its_sensor_plugin()
{
    write_accepted_save_file();
    QTemporaryDir cwd;
    QProcess game;
    QByteArray log;
    start_installed_game(game, log, cwd.path());
    if (QTest::currentTestFailed())
        return;
    game.terminate();
    // The exit status is not checked here; only the log gathered up to this point matters.
    game.waitForFinished(10000);

    // Qt 5 reports 'loaded library "<path>"', Qt 6 '"<path>" loaded library'.
    const QByteArray plugin = '"' + root_path(sensor_plugin).toUtf8() + '"';
    const QList<QByteArray> lines = log.split('\n');
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [&plugin](const QByteArray &line) {
                             return line.contains(plugin) && line.contains("loaded library");
                         }),
             plugin.constData());
}

void TestPackage::start_game_process(QProcess &game, const QProcessEnvironment &env,
                                     const QString &cwd)
{
    game.setProcessEnvironment(env);
    game.setWorkingDirectory(cwd);
    // With an emulator, the emulator is the program and the packaged binary its first argument.
    if (emulator.isEmpty())
        game.start(root_path(binary), QStringList());
    else
        game.start(emulator, {root_path(binary)});
    QVERIFY(game.waitForStarted());
}

void TestPackage::installed_game_accepts_terms_and_writes_first_run_file()
{
    // xdotool needs an X server, so the test is skipped rather than failed without DISPLAY.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display, as scripts/test gives it");
    // With no save file, the game shows the terms dialog first.
    QFile::remove(home.save_path());

    QProcessEnvironment env = home.environment();
    // xcb puts the dialog on the X display, where xdotool can find it.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/quiverbolt-test-bus"));
    env.remove(QStringLiteral("QT_PLUGIN_PATH"));
    QTemporaryDir cwd;
    QProcess game;
    // Forwarded channels send the game's output to this test's own output; nothing here reads it.
    game.setProcessChannelMode(QProcess::ForwardedChannels);
    start_game_process(game, env, cwd.path());
    if (QTest::currentTestFailed())
        return;

    // The first start shows the terms; the player taps "Yes, agree", which
    // spans x 370 to 780 and y 275 to 335 of the 800 x 345 dialog.
    const Run search =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(game.processId()), QStringLiteral("--name"),
             QStringLiteral("^User License Agreement$")},
            start_timeout_ms);
    QVERIFY2(search.exit_code == 0, search.output.constData());
    // If several windows match, the first window id that xdotool prints is used.
    const QString dialog = QString::fromUtf8(search.output.trimmed().split('\n').first());
    // 575, 305 is the button's centre: (370 + 780) / 2 = 575 and (275 + 335) / 2 = 305, relative
    // to the dialog window.
    const Run tap =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QStringLiteral("575"),
             QStringLiteral("305"), QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY2(tap.exit_code == 0, tap.output.constData());

    // Every save replaces the file whole: once it is there, it is complete.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.save_path()), start_timeout_ms);
    // The save written after accepting must equal first_run_document byte for byte.
    QCOMPARE(read_file(home.save_path()), first_run_document());
    // Accepted, the game goes on to its main window instead of ending.
    const Run main_window =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(game.processId()), QStringLiteral("--name"),
             QStringLiteral("^QuiverBolt$")},
            start_timeout_ms);
    QVERIFY2(main_window.exit_code == 0, main_window.output.constData());
    // The game must still be running once its main window is up.
    QCOMPARE(game.state(), QProcess::Running);

    game.terminate();
    QVERIFY(game.waitForFinished(10000));
    // Ending the game with SIGTERM must leave the save file unchanged.
    QCOMPARE(read_file(home.save_path()), first_run_document());
}

void TestPackage::installed_game_names_its_launcher_entry_to_wayland()
{
    // A phone's shell (Phosh's compositor, phoc) finds the launcher entry,
    // the icon and the name of a window by the app id the window gives.
    const QString phoc = QStandardPaths::findExecutable(QStringLiteral("phoc"));
    // A missing phoc fails the test instead of skipping it.
    QVERIFY2(!phoc.isEmpty(), "phoc is missing");
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // Owner-only access (0700) is what the XDG Base Directory specification asks of a runtime
    // directory.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment compositor_env = QProcessEnvironment::systemEnvironment();
    compositor_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // The headless backend with the pixman software renderer lets phoc run with no screen or GPU.
    compositor_env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    compositor_env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    // The memory backend keeps phoc's settings out of the user's real settings store.
    compositor_env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    // Removing both display variables keeps the compositor from reaching any session this test
    // runs in.
    compositor_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    compositor_env.remove(QStringLiteral("DISPLAY"));
    QProcess compositor;
    compositor.setProcessEnvironment(compositor_env);
    compositor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // phoc's output is discarded while its error stream goes to the test's output.
    compositor.setStandardOutputFile(QProcess::nullDevice());
    compositor.start(phoc, QStringList());
    QVERIFY(compositor.waitForStarted());
    // phoc is expected to create its socket as wayland-0 in the new runtime directory; the game is
    // pointed at that name.
    const QString socket = runtime.filePath(QStringLiteral("wayland-0"));
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(socket) || compositor.state() == QProcess::NotRunning, 20000);
    QVERIFY2(QFileInfo::exists(socket), "phoc did not start");

    // With no save file, the first window the game opens is the terms dialog.
    QFile::remove(home.save_path());
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // Without DISPLAY, Qt cannot reach an X server instead of the compositor.
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/quiverbolt-test-bus"));
    env.remove(QStringLiteral("QT_PLUGIN_PATH"));
    // libwayland-client then logs every request the game sends.
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    QTemporaryDir cwd;
    QProcess game;
    QByteArray log;
    game.setProcessChannelMode(QProcess::MergedChannels);
    connect(&game, &QProcess::readyRead, this, [&] { log += game.readAll(); });
    start_game_process(game, env, cwd.path());
    if (QTest::currentTestFailed())
        return;

    // The first window, the terms dialog, already carries the id. The log
    // names an object "interface@id" (libwayland 1.21) or "interface#id" (1.23).
    static const QRegularExpression app_id_request(
        QStringLiteral("xdg_toplevel[@#]\\d+\\.set_app_id\\(\"([^\"]*)\"\\)"));
    QRegularExpressionMatch request;
    const auto sent_app_id = [&] {
        // Each poll matches over the whole log and keeps the latest result in request for the
        // check after the wait.
        request = app_id_request.match(QString::fromUtf8(log));
        return request.hasMatch();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(sent_app_id() || game.state() == QProcess::NotRunning,
                              log.right(3000).constData(), start_timeout_ms);
    QVERIFY2(request.hasMatch(), log.right(3000).constData());
    // Killed, not terminated: this test does not check the exit or the save file.
    game.kill();
    game.waitForFinished(10000);
    compositor.terminate();
    compositor.waitForFinished(10000);

    // Phosh's shell finds the launcher entry from the app id, so the id plus ".desktop" must be
    // the installed entry's file name.
    QCOMPARE(request.captured(1) + QStringLiteral(".desktop"),
             QFileInfo(root_path(desktop_entry)).fileName());
}

void TestPackage::launcher_icon_comes_at_app_grid_sizes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    for (int i = 0; i < grid_icons.size(); ++i) {
        // Pairs each icon with its size by position; the sizes listed must keep the order of
        // grid_icons.
        const int size = QList<int>{48, 64, 128, 256}.at(i);
        // Each row is named by its size, e.g. "128".
        QTest::newRow(qPrintable(QString::number(size))) << grid_icons.at(i) << size;
    }
}

void TestPackage::launcher_icon_comes_at_app_grid_sizes()
{
    QFETCH(QString, path);
    QFETCH(int, size);
    // For size 64 the path must contain "/64x64/", so each file sits in the folder for its size.
    QVERIFY2(path.contains(QStringLiteral("/%1x%1/").arg(size)), qPrintable(path));
    const QImage image(root_path(path), "PNG");
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
    // Rounded corners: the corner itself shows what lies beneath.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void TestPackage::scalable_icon_is_svg()
{
    QFile file(root_path(scalable_icon));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // The first start element must be the root element "svg" in the SVG namespace.
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
    QCOMPARE(xml.namespaceUri().toString(), QStringLiteral("http://www.w3.org/2000/svg"));
    // The viewBox is split on single spaces, so "0 0 48 48" gives four parts with width 48 equal
    // to height 48. Commas or doubled spaces change the count and fail.
    const QStringList box =
        xml.attributes().value(QStringLiteral("viewBox")).toString().split(QLatin1Char(' '));
    QCOMPARE(box.size(), 4);
    QVERIFY(box.at(2).toDouble() > 0);
    QCOMPARE(box.at(2), box.at(3));
    // Reads to the end so that malformed XML after the root tag is also reported.
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

// A lenient reader: it skips the group header and any line without a key, and a repeated key keeps
// its last value.
QMap<QByteArray, QByteArray> TestPackage::launcher_entry_keys() const
{
    QMap<QByteArray, QByteArray> keys;
    const QList<QByteArray> lines = read_file(root_path(desktop_entry)).trimmed().split('\n');
    for (const QByteArray &line : lines.mid(1)) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

void TestPackage::launcher_entry_offers_the_game_on_phones()
{
    // Phosh lists on a phone only the applications that say they fit one.
    QCOMPARE(launcher_entry_keys().value("X-Purism-FormFactor"), QByteArray("Workstation;Mobile;"));
}

void TestPackage::launcher_entry_passes_desktop_file_validate()
{
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate (desktop-file-utils) is missing");
    const Run validate = run(validator, {root_path(desktop_entry)});
    // Any output from the validator fails, even when it exits with 0.
    QVERIFY2(validate.exit_code == 0 && validate.output.isEmpty(), validate.output.constData());
}

void TestPackage::metainfo_passes_appstreamcli_validate()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    QVERIFY2(!validator.isEmpty(), "appstreamcli (appstream) is missing");
    // --strict fails on warnings and remarks too; the metadata's web
    // addresses are not fetched.
    const Run validate = run(validator, {QStringLiteral("validate"), QStringLiteral("--strict"),
                                         QStringLiteral("--no-net"), root_path(metainfo)});
    // Without any issue, the strict validation passes outright.
    if (validate.exit_code == 0)
        return;
    // AppStream 1.0 (Debian 13) remarks that <developer_name> is deprecated
    // and asks for a <developer> block, a tag that AppStream 0.16 (Debian 12,
    // Mobian bookworm) does not know; both read <developer_name>, so those
    // two remarks alone do not fail the metadata.
    static const QRegularExpression issue(QStringLiteral("^([EWI]): \\S+: (\\S+)"),
                                          QRegularExpression::MultilineOption);
    const QStringList accepted = {QStringLiteral("developer-name-tag-deprecated"),
                                  QStringLiteral("developer-info-missing")};
    int issues = 0;
    QRegularExpressionMatchIterator found = issue.globalMatch(QString::fromUtf8(validate.output));
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        ++issues;
        // Every issue found must be an info remark ("I") with one of the two accepted tags; any
        // error or warning fails.
        QVERIFY2(match.captured(1) == QLatin1String("I") && accepted.contains(match.captured(2)),
                 validate.output.constData());
    }
    // A failing exit with no issue line that the pattern can read also fails.
    QVERIFY2(issues > 0, validate.output.constData());
}

void TestPackage::metainfo_describes_the_game_for_phones()
{
    QFile file(root_path(metainfo));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // Each key is the element's name joined to its immediate parent's name, not its full path.
    QMap<QString, QString> texts; // "parent/element" -> text of its last occurrence
    QStringList controls;
    QStringList screenshots;
    QString default_screenshot;
    QString display_compare;
    QString rating_type;
    // A stack of the open elements' names, used to find each element's parent.
    QStringList path;
    bool in_default = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            // Set at each screenshot, so the images that follow belong to the most recent
            // screenshot until the next one starts.
            if (name == QLatin1String("screenshot"))
                in_default =
                    xml.attributes().value(QStringLiteral("type")) == QLatin1String("default");
            if (name == QLatin1String("display_length"))
                display_compare = xml.attributes().value(QStringLiteral("compare")).toString();
            if (name == QLatin1String("content_rating"))
                rating_type = xml.attributes().value(QStringLiteral("type")).toString();
            if (name == QLatin1String("launchable"))
                QCOMPARE(xml.attributes().value(QStringLiteral("type")).toString(),
                         QStringLiteral("desktop-id"));
            const QString parent = path.isEmpty() ? QString() : path.last();
            path << name;
            // Reads one token past the start element to take its text. That token is consumed
            // here, so the loop does not see it again.
            if (xml.readNext() == QXmlStreamReader::Characters && !xml.isWhitespace()) {
                const QString text = xml.text().toString().trimmed();
                texts.insert(parent + QLatin1Char('/') + name, text);
                if (name == QLatin1String("control"))
                    controls << text;
                if (name == QLatin1String("image")) {
                    screenshots << text;
                    if (in_default)
                        default_screenshot = text;
                }
            }
            // An element with no content has already reached its end token in the read above, so
            // it is popped here; the else branch below never sees it.
            if (xml.isEndElement())
                path.removeLast();
        } else if (xml.isEndElement()) {
            path.removeLast();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    QCOMPARE(texts.value(QStringLiteral("component/id")), app_id);
    // The software centre starts the game through the launcher entry.
    QCOMPARE(texts.value(QStringLiteral("component/launchable")),
             app_id + QStringLiteral(".desktop"));
    // Also ties the launchable to the file the package actually installs, not only to the app id.
    QVERIFY(QFileInfo(root_path(desktop_entry)).fileName() ==
            texts.value(QStringLiteral("component/launchable")));
    QCOMPARE(texts.value(QStringLiteral("component/name")), QStringLiteral("QuiverBolt"));
    QCOMPARE(texts.value(QStringLiteral("provides/binary")), QStringLiteral("quiverbolt"));
    QCOMPARE(texts.value(QStringLiteral("component/project_license")),
             QStringLiteral("MIT AND OFL-1.1 AND GPL-2.0-only"));
    // Fit for a phone: played by touch on a screen of 360 logical pixels.
    QCOMPARE(display_compare, QStringLiteral("ge"));
    // Together with compare "ge" at 736, this requires a display of at least 360 logical pixels.
    QCOMPARE(texts.value(QStringLiteral("requires/display_length")), QStringLiteral("360"));
    QVERIFY2(controls.contains(QStringLiteral("touch")), qPrintable(controls.join(u' ')));
    QCOMPARE(rating_type, QStringLiteral("oars-1.1"));

    // The README's screenshots, the phone's among them, from the project's pages.
    const QString docs = QStringLiteral(QUIVERBOLT_HOMEPAGE "docs/");
    for (const QString &image : screenshots)
        QVERIFY2(image.startsWith(docs) && image.endsWith(QLatin1String(".png")),
                 qPrintable(image));
    QCOMPARE(default_screenshot, docs + QStringLiteral("screenshot.png"));
    QVERIFY(screenshots.contains(docs + QStringLiteral("phone-portrait.png")));
    QVERIFY(screenshots.contains(docs + QStringLiteral("phone-landscape.png")));
    const QString readme =
        QString::fromUtf8(read_file(QStringLiteral(QUIVERBOLT_SOURCE_DIR "/README.md")));
    // The default screenshot must also be the one the README shows, and the file must exist in the
    // source tree.
    QVERIFY(readme.contains(QStringLiteral("(docs/screenshot.png)")));
    QVERIFY(QFileInfo::exists(QStringLiteral(QUIVERBOLT_SOURCE_DIR "/docs/screenshot.png")));
}

// The Debian architecture of an ELF file, from its machine field.
static QString elf_architecture(const QString &path)
{
    // The machine field is the little-endian 16-bit value at bytes 18 and 19 of the header, which
    // is why 20 bytes are read.
    const QByteArray header = read_file(path).left(20);
    // A file that is too short or lacks the ELF magic gives an empty string, which the caller
    // rejects.
    if (header.size() < 20 || !header.startsWith("\x7f"
                                                 "ELF"))
        return {};
    // Bytes 0xb7 0x00 give 0xb7 | 0x00 << 8 = 183, i.e. arm64.
    const int machine = quint8(header.at(18)) | quint8(header.at(19)) << 8;
    switch (machine) {
    case 62:
        return QStringLiteral("amd64");
    case 183:
        return QStringLiteral("arm64");
    default:
        // An unknown machine gives a text such as "machine 40", which no Architecture field
        // matches, so the comparison fails and shows the number.
        return QStringLiteral("machine %1").arg(machine);
    }
}

void TestPackage::architecture_is_that_of_the_binaries_data()
{
    // The same two rows serve the dependency test and the lintian test.
    QTest::addColumn<bool>("server");
    QTest::newRow("game") << false;
    QTest::newRow("rating server") << true;
}

void TestPackage::architecture_is_that_of_the_binaries()
{
    QFETCH(bool, server);
    const QString package = server ? server_deb : deb;
    const QString files =
        work.filePath(server ? QStringLiteral("server-root") : QStringLiteral("root"));
    // initTestCase unpacked only the game's package, so the server's package is unpacked here into
    // its own folder.
    if (server) {
        const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package, files});
        QVERIFY2(unpack.exit_code == 0, unpack.output.constData());
    }
    const QString program =
        files + QLatin1Char('/') + bin_dir +
        (server ? QStringLiteral("/quiverbolt-rating") : QStringLiteral("/quiverbolt"));
    const QString architecture = elf_architecture(program);
    QVERIFY2(!architecture.isEmpty(), qPrintable(program));
    QCOMPARE(control_field_of(package, QStringLiteral("Architecture")), architecture);
    if (!server)
        QCOMPARE(elf_architecture(root_path(sensor_plugin)), architecture);
    // CPack's file name must follow name_version_architecture.deb, e.g.
    // quiverbolt_<version>_arm64.deb.
    QCOMPARE(
        QFileInfo(package).fileName(),
        QStringLiteral("%1_%2_%3.deb")
            .arg(server ? QStringLiteral("quiverbolt-rating-server") : QStringLiteral("quiverbolt"),
                 QStringLiteral(QUIVERBOLT_VERSION), architecture));
}

void TestPackage::depends_are_installed_for_the_package_architecture_data()
{
    architecture_is_that_of_the_binaries_data();
}

void TestPackage::depends_are_installed_for_the_package_architecture()
{
    QFETCH(bool, server);
    const QString package = server ? server_deb : deb;
    const QString architecture = control_field_of(package, QStringLiteral("Architecture"));
    const QString depends = control_field_of(package, QStringLiteral("Depends"));
    QVERIFY(!depends.isEmpty());
    // Each "a (>= 1) | b" needs one of its packages installed here for the
    // package's architecture (or for all): then Depends names the runtime
    // that the programs were built with and linked against.
    for (const QString &alternatives : depends.split(QLatin1Char(','))) {
        bool installed = false;
        for (const QString &relation : alternatives.split(QLatin1Char('|'))) {
            const QString name = relation.trimmed().section(QLatin1Char(' '), 0, 0);
            // First asks for the package under the package's architecture, then under its bare
            // name, which also finds packages of architecture all.
            for (const QString &query : {name + QLatin1Char(':') + architecture, name}) {
                const Run status = run(
                    QStringLiteral("dpkg-query"),
                    {QStringLiteral("-W"), QStringLiteral("-f=${Status} ${Architecture}"), query});
                const QString found = QString::fromUtf8(status.output);
                // Counts only a package that is fully installed ("install ok installed") and whose
                // architecture is the package's own or all.
                if (status.exit_code == 0 &&
                    found.startsWith(QLatin1String("install ok installed")) &&
                    (found.endsWith(QLatin1Char(' ') + architecture) ||
                     found.endsWith(QLatin1String(" all"))))
                    installed = true;
            }
        }
        // Each comma-separated group must have at least one installed alternative.
        QVERIFY2(installed,
                 qPrintable(alternatives.trimmed() + QStringLiteral(" for ") + architecture));
    }
}

void TestPackage::package_passes_lintian_data()
{
    architecture_is_that_of_the_binaries_data();
}

void TestPackage::package_passes_lintian()
{
    QFETCH(bool, server);
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    QVERIFY2(!lintian.isEmpty(), "lintian is missing");
    // lintian can take minutes on a package, hence the five-minute limit.
    const Run check = run(lintian, {server ? server_deb : deb}, 300000);
    // Warnings are the packager's to weigh; errors make a package unfit.
    QStringList errors;
    // Only lines that start with "E: " fail the test; warnings and info lines pass.
    for (const QByteArray &line : check.output.split('\n'))
        if (line.startsWith("E: "))
            errors << QString::fromUtf8(line);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // A nonzero exit caused by warnings alone still passes; only a negative exit code fails here.
    QVERIFY2(check.exit_code >= 0, check.output.constData());
}

// Runs the slots under a QCoreApplication; every window under test belongs to the started game,
// not to this process.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
