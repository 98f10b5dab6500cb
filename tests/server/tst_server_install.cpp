// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// What `cmake --install` puts down for the rating server.

#include "support/ratingserverprocess.h"
#include "support/runprogram.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Installs the build's server component into a temporary prefix and checks what lands there: the
// exact list of files, that the installed binary answers --version, that the systemd unit holds
// each expected line, and that systemd-analyze verify accepts the unit. initTestCase runs the
// install once and reads the unit into unit. Every later test reads that same tree and text, and
// none of them installs anything itself.
class TestServerInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void server_component_holds_the_server_files_only();
    void installed_server_runs();
    void unit_runs_the_server_unprivileged_and_confined_data();
    void unit_runs_the_server_unprivileged_and_confined();
    void unit_passes_systemd_verification();

private:
    // Every check of the installed tree resolves its relative path against the temporary prefix
    // through this.
    QString path(const QString &relative) const { return prefix.filePath(relative); }
    QTemporaryDir prefix;
    // Unit file text, read once by initTestCase and only read after that.
    QByteArray unit;
};

void TestServerInstall::initTestCase()
{
    QVERIFY(prefix.isValid());
    QProcess install;
    // Merged channels put the install's errors into readAll, which becomes the failure message
    // below.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(QUIVERBOLT_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(QUIVERBOLT_BUILD_DIR),
                   QStringLiteral("--component"), QStringLiteral("server"),
                   QStringLiteral("--prefix"), prefix.path()});
    // The install may take two minutes at most. If it times out or fails, initTestCase fails and
    // QtTest runs no other test.
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    QFile file(path(QStringLiteral("lib/systemd/system/quiverbolt-rating.service")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    unit = file.readAll();
}

void TestServerInstall::server_component_holds_the_server_files_only()
{
    QStringList files;
    // Lists regular files only, recursing into subdirectories, so directories the install creates
    // are not compared.
    QDirIterator it(prefix.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(prefix.path()).relativeFilePath(it.next());
    // Sorting makes the result independent of iteration order, so the expected list must also be
    // written in sorted order to compare equal.
    files.sort();
    QCOMPARE(files, QStringList({QStringLiteral(QUIVERBOLT_INSTALL_BINDIR "/quiverbolt-rating"),
                                 QStringLiteral("lib/systemd/system/quiverbolt-rating.service"),
                                 QStringLiteral(QUIVERBOLT_INSTALL_DATADIR
                                                "/doc/quiverbolt-rating-server/MIT.txt"),
                                 QStringLiteral(QUIVERBOLT_INSTALL_DATADIR
                                                "/doc/quiverbolt-rating-server/changelog.gz"),
                                 QStringLiteral(QUIVERBOLT_INSTALL_DATADIR
                                                "/doc/quiverbolt-rating-server/copyright")}));
}

void TestServerInstall::installed_server_runs()
{
    QProcess server;
    server.start(path(QStringLiteral(QUIVERBOLT_INSTALL_BINDIR "/quiverbolt-rating")),
                 {QStringLiteral("--version")});
    QVERIFY(server.waitForFinished(20000));
    QCOMPARE(server.exitCode(), 0);
    // Only the start of the output is checked, so any version text after the space passes.
    QVERIFY(server.readAllStandardOutput().startsWith("quiverbolt-rating "));
}

void TestServerInstall::unit_runs_the_server_unprivileged_and_confined_data()
{
    QTest::addColumn<QByteArray>("line");
    // ExecStart carries the absolute path under the temporary prefix, so its row is built here
    // rather than kept in the fixed list below.
    QTest::newRow("ExecStart")
        << "ExecStart=" +
               path(QStringLiteral(QUIVERBOLT_INSTALL_BINDIR "/quiverbolt-rating")).toUtf8() +
               " serve --listen 127.0.0.1:8390 --database "
               "sqlite:/var/lib/quiverbolt/rating.db";
    // Each fixed line is also its row name. An entry ending in = expects that key with an empty
    // value.
    for (const char *line :
         {"DynamicUser=yes", "StateDirectory=quiverbolt", "ProtectSystem=strict",
          "ProtectHome=yes", "PrivateTmp=yes", "NoNewPrivileges=yes", "CapabilityBoundingSet=",
          "SystemCallFilter=@system-service", "WantedBy=multi-user.target"})
        QTest::newRow(line) << QByteArray(line);
}

void TestServerInstall::unit_runs_the_server_unprivileged_and_confined()
{
    QFETCH(QByteArray, line);
    // Compares whole lines, so a line with extra text or trailing spaces does not count. A failure
    // prints the whole unit.
    QVERIFY2(unit.split('\n').contains(line), unit.constData());
}

void TestServerInstall::unit_passes_systemd_verification()
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    // Skipped, not failed, where systemd-analyze is not on the PATH.
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed");
    const Run verify =
        run(analyze, {QStringLiteral("verify"),
                      path(QStringLiteral("lib/systemd/system/quiverbolt-rating.service"))});
    // Any output fails the test even with exit code zero, so warnings count as failures too.
    QVERIFY2(verify.exit_code == 0 && verify.output.isEmpty(), verify.output.constData());
}

QTEST_GUILESS_MAIN(TestServerInstall)
#include "tst_server_install.moc"
