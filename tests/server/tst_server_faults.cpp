// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// The server when things break under it: killed while busy, a full disk, a
// database file it cannot write, PostgreSQL gone and back. The mounts are
// made in a child process of this test in a private mount namespace, so
// nothing mounted here is seen outside it or outlives it.

#include "support/httpexchange.h"
#include "support/mountnamespace.h"
#include "support/ratingserverprocess.h"
#include "support/runprogram.h"
#include "support/submissions.h"
#include "support/directconnection.h"
#include "support/testdatabase.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/mount.h>

namespace {

// Drives the server binary through faults and checks both what it answers and what it keeps. The
// kill test keeps 48 submissions in flight until 1500 are answered, kills the server hard, then
// checks that the database holds every answered name and can be served again. The full-disk and
// unwritable-database slots do the work themselves only when child_variable is set in the
// environment; otherwise they call run_in_child with the variable's name. Both of those skip under
// PostgreSQL, while the outage test runs only under it, on a cluster of its own that it starts,
// pauses, resumes and stops through a script.
constexpr char child_variable[] = "QUIVERBOLT_SERVER_FAULT_CHILD";

// Posts a genuine body for a player with only the name set, returns the HTTP status through the
// out parameter, and reads the body as a game view whatever the status, so callers must look at
// status before trusting the view.
GameView submit(quint16 port, const QString &name, int &status)
{
    Player player;
    player.name = name;
    const HttpResult result = http_exchange(port, post_request(genuine_body(player)));
    status = result.status;
    return read_as_game(result.body);
}

} // namespace

class TestServerFaults : public QObject
{
    Q_OBJECT

private slots:
    void kill_under_load_keeps_every_answered_submission();
    void full_disk_is_answered_503_and_service_returns();
    void unwritable_database_is_an_error_at_start();
    void postgresql_outage_is_answered_503_and_service_returns();

private:
    // The full disk's and the unwritable database's work, done in a child in
    // a private mount namespace (run_in_child).
    void full_disk_in_child();
    void unwritable_database_in_child();
};

void TestServerFaults::kill_under_load_keeps_every_answered_submission()
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("rating.db"));
    RatingServerProcess server;
    QVERIFY(server.start(database));

    // Many clients at once, each a new player, until enough were answered;
    // then the server is killed with submissions in flight.
    constexpr int in_flight = 48;
    // Answers needed before the kill.
    constexpr int enough = 1500;
    QStringList answered;
    int next = 0;
    QEventLoop loop;
    // Each exchange is parented to the loop and deletes itself once finished. On each finish, a
    // 200 adds the name; reaching enough quits the loop, and otherwise a new submission is sent
    // only while the server process is still running.
    std::function<void()> send_next = [&] {
        const QString name = QStringLiteral("Killed %1").arg(next++);
        Player player;
        player.name = name;
        auto *exchange = new HttpExchange(server.port(), post_request(genuine_body(player)), &loop);
        QObject::connect(exchange, &HttpExchange::finished, &loop, [&, exchange, name] {
            if (exchange->status() == 200)
                answered << name;
            exchange->deleteLater();
            if (answered.size() >= enough)
                loop.quit();
            else if (server.process().state() == QProcess::Running)
                send_next();
        });
    };
    for (int i = 0; i < in_flight; ++i)
        send_next();
    // A guard against waiting forever; if it fires before enough answers, the check after the kill
    // fails.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    // Killed as soon as the loop returns, with the remaining exchanges still in flight.
    server.kill_hard();
    QVERIFY(answered.size() >= enough);
    const int answered_at_kill = answered.size();
    // Finishes delivered here may append names answered before the kill but seen late; they sit
    // after answered_at_kill and are not required.
    QCoreApplication::processEvents();

    {
        // The connection is scoped so it is closed before the server is started again on the same
        // database. Integrity is compared only when not testing PostgreSQL.
        DirectConnection direct(database);
        if (!testing_postgresql())
            QCOMPARE(direct.integrity(), QStringLiteral("ok"));
        const QSet<QString> stored = direct.names();
        for (const QString &name : answered.mid(0, answered_at_kill))
            QVERIFY2(stored.contains(name), qPrintable(name + QStringLiteral(" was answered")));
    }
    // And the server starts again on it.
    RatingServerProcess again;
    // A restart on the killed database must still answer a new submission with 200.
    QVERIFY(again.start(database));
    int status = 0;
    submit(again.port(), QStringLiteral("After"), status);
    QCOMPARE(status, 200);
    QVERIFY(again.stop());
}

void TestServerFaults::full_disk_is_answered_503_and_service_returns()
{
    if (testing_postgresql())
        QSKIP("a full disk is SQLite's; PostgreSQL's own outage has a test below");
    if (qEnvironmentVariableIsSet(child_variable))
        full_disk_in_child();
    else
        run_in_child(child_variable);
}

void TestServerFaults::full_disk_in_child()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // A 2 MiB tmpfs over the temporary directory, seen only in this child's mount namespace; if it
    // cannot be mounted, the test is skipped rather than failed.
    if (mount("tmpfs", folder.constData(), "tmpfs", 0, "size=2m") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + std::strerror(errno)));
    const QString database = dir.filePath(QStringLiteral("rating.db"));
    RatingServerProcess server;
    QVERIFY(server.start(database));
    QStringList answered;
    int status = 0;
    submit(server.port(), QStringLiteral("Before"), status);
    QCOMPARE(status, 200);
    // Names that must be found in the database at the end.
    answered << QStringLiteral("Before");

    // Everything but a little room taken by another file.
    QFile filler(dir.filePath(QStringLiteral("filler")));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    // Writes 4096-byte blocks until a write comes up short or a flush fails, which on the tmpfs
    // means it is nearly full.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();

    // Submissions until the disk runs out: each a new player with a long name.
    GameView refused;
    // Stops at the first 503 or after 3000 tries; any status other than 200 or 503 fails the test.
    // Names are padded to 60 with 'x': "Filling the disk, player 7 " is 27 characters, followed by
    // 33 x's.
    for (int i = 0; i < 3000 && status != 503; ++i) {
        const QString name =
            QStringLiteral("Filling the disk, player %1 ").arg(i).leftJustified(60, 'x');
        refused = submit(server.port(), name, status);
        if (status == 200)
            answered << name;
        else
            QCOMPARE(status, 503);
    }
    // Fails if 3000 submissions never filled the disk. The refusal must carry the busy message and
    // a world_text of "-", and the server must still be running.
    QCOMPARE(status, 503);
    QCOMPARE(refused.message, QStringLiteral("Rating busy, try again later"));
    QCOMPARE(refused.world_text, QStringLiteral("-"));
    QCOMPARE(server.process().state(), QProcess::Running);

    // Room again: service returns by itself.
    QVERIFY(filler.remove());
    QTRY_VERIFY_WITH_TIMEOUT(
        (submit(server.port(), QStringLiteral("After"), status), status == 200), 30000);
    answered << QStringLiteral("After");
    // The last 2000 bytes of the log go into the failure message; the log must mention the full
    // disk.
    QVERIFY2(server.stop(), server.log().right(2000).constData());
    QVERIFY2(server.log().contains("disk is full"), server.log().right(2000).constData());

    DirectConnection direct(database);
    QCOMPARE(direct.integrity(), QStringLiteral("ok"));
    const QSet<QString> stored = direct.names();
    for (const QString &name : answered)
        QVERIFY2(stored.contains(name), qPrintable(name + QStringLiteral(" was answered")));
    // Detaching the tmpfs before dir goes out of scope lets the directory's removal act on the
    // folder beneath the mount.
    umount2(folder.constData(), MNT_DETACH);
}

void TestServerFaults::unwritable_database_is_an_error_at_start()
{
    if (testing_postgresql())
        QSKIP("a file that cannot be written is SQLite's");
    if (qEnvironmentVariableIsSet(child_variable))
        unwritable_database_in_child();
    else
        run_in_child(child_variable);
}

void TestServerFaults::unwritable_database_in_child()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    if (mount("tmpfs", folder.constData(), "tmpfs", 0, "size=4m") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + std::strerror(errno)));
    const QString database = dir.filePath(QStringLiteral("rating.db"));
    // Seeded while the tmpfs is still writable, so the database file exists before it turns
    // read-only.
    const Run seeded =
        run(rating_server_binary(),
            {QStringLiteral("seed"), QStringLiteral("--players"), QStringLiteral("10"),
             QStringLiteral("--database"), QStringLiteral("sqlite:") + database});
    QCOMPARE(seeded.exit_code, 0);
    // Remounted read-only in place: the file can still be opened, but not written.
    QVERIFY2(mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0,
             std::strerror(errno));

    // Port 0 lets the system pick a free one.
    const Run served =
        run(rating_server_binary(),
            {QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
             QStringLiteral("--database"), QStringLiteral("sqlite:") + database});
    // serve must exit 1 with the exact message, including the encoded path, and never report
    // listening.
    QCOMPARE(served.exit_code, 1);
    QVERIFY2(served.output.contains("cannot open the database: " + QFile::encodeName(database) +
                                    ": cannot write the database there"),
             served.output.constData());
    QVERIFY(!served.output.contains("listening"));
    umount2(folder.constData(), MNT_DETACH);
}

void TestServerFaults::postgresql_outage_is_answered_503_and_service_returns()
{
    if (!testing_postgresql())
        QSKIP("runs in the PostgreSQL run of the suite");
    // A PostgreSQL of its own, so that stopping it disturbs no other test.
    const QString cluster =
        QStringLiteral("/tmp/qb-outage-%1").arg(QCoreApplication::applicationPid());
    const QString script = QStringLiteral(QUIVERBOLT_POSTGRESQL_SCRIPT);
    // Runs one script command with a 120-second timeout; on failure it logs the output as a
    // warning and returns false, so the calling QVERIFY fails.
    const auto cluster_command = [&](const char *what) {
        const Run result = run(script, {QLatin1String(what), cluster}, 120000);
        if (result.exit_code != 0)
            qWarning("%s: %s", what, result.output.constData());
        return result.exit_code == 0;
    };
    QVERIFY(cluster_command("start"));
    // In libpq, a host beginning with a slash names the directory holding the server's Unix
    // socket.
    const QString url =
        QStringLiteral("postgresql:///postgres?host=%1&user=quiverbolt").arg(cluster);

    RatingServerProcess server;
    // No database path; the URL is passed as an explicit --database argument.
    QVERIFY(server.start(QString(), {QStringLiteral("--database"), url}));
    int status = 0;
    submit(server.port(), QStringLiteral("Before"), status);
    QCOMPARE(status, 200);

    // While the cluster is paused, a submission must be refused with 503 and the busy message, and
    // /healthz must also answer 503.
    QVERIFY(cluster_command("pause"));
    const GameView refused = submit(server.port(), QStringLiteral("While gone"), status);
    QCOMPARE(status, 503);
    QCOMPARE(refused.message, QStringLiteral("Rating busy, try again later"));
    QCOMPARE(http_exchange(server.port(), get_request("/healthz")).status, 503);

    QVERIFY(cluster_command("resume"));
    // Started at resume, so the figure logged below is the time from PostgreSQL's return to the
    // first 200.
    QElapsedTimer back;
    back.start();
    QTRY_VERIFY_WITH_TIMEOUT(
        (submit(server.port(), QStringLiteral("After"), status), status == 200), 30000);
    // A figure, not a verdict: how long after its return the first submission passed.
    qInfo("served again %lld ms after PostgreSQL returned", static_cast<long long>(back.elapsed()));
    // Health must come back to 200 as well, within 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(http_exchange(server.port(), get_request("/healthz")).status, 200,
                              30000);
    QVERIFY(server.stop());
    QVERIFY(cluster_command("stop"));
}

QTEST_GUILESS_MAIN(TestServerFaults)
#include "tst_server_faults.moc"
