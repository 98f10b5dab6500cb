// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// "quiverbolt-rating backup": a copy of a live SQLite rating, taken while the
// server stores a stream of submissions, is sound and holds every submission
// answered before it began.

#include "support/httpexchange.h"
#include "support/ratingserverprocess.h"
#include "support/runprogram.h"
#include "support/submissions.h"

#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

// Runs the server binary's backup command against a live SQLite rating and checks what the copy
// holds. The first slot seeds 50000 players, starts the server, and keeps four submissions in
// flight, each finished exchange sending the next while streaming is set. Once at least 100 are
// answered, it snapshots the answered names and runs backup in a separate process while the stream
// continues. It then stops streaming, waits for every exchange to finish, and opens the copy
// read-only to check its integrity and that it holds every snapshotted name. The data-driven
// refusals slot runs backup against databases it must turn down, and checks the exit code, the
// message, and that no copy or partial file is left.
class TestServerBackup : public QObject
{
    Q_OBJECT

private slots:
    void copy_under_submissions_holds_every_answered_one();
    void refusals_data();
    void refusals();
};

void TestServerBackup::copy_under_submissions_holds_every_answered_one()
{
    // Both rating.db and copy.db live in this directory, so both go when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString database = dir.filePath(QStringLiteral("rating.db"));
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    // Enough players that the copy takes a while to read.
    const Run seeded =
        run(rating_server_binary(),
            {QStringLiteral("seed"), QStringLiteral("--players"), QStringLiteral("50000"),
             QStringLiteral("--database"), QStringLiteral("sqlite:") + database});
    QVERIFY2(seeded.exit_code == 0, seeded.output.constData());
    RatingServerProcess server;
    QVERIFY(server.start(database));

    // A stream of new players, a few at a time, until told to stop.
    QSet<QString> answered;
    // Owns every exchange until the test returns; it is only appended to, and moving a unique_ptr
    // leaves the object where it is, so the raw pointer captured in each finished handler stays
    // valid.
    std::vector<std::unique_ptr<HttpExchange>> in_flight;
    int sent = 0;
    bool streaming = true;
    std::function<void()> send_next;
    // sent is incremented while the name is built, so names never repeat: the first call makes
    // "Streamer 0" with record 101, the next "Streamer 1" with record 102.
    send_next = [&] {
        Player player;
        player.name = QStringLiteral("Streamer %1").arg(sent++);
        player.record = 100 + sent;
        auto exchange =
            std::make_unique<HttpExchange>(server.port(), post_request(genuine_body(player)));
        HttpExchange *raw = exchange.get();
        const QString name = player.name;
        // Only a 200 counts as answered; while streaming is set, every finish, answered or not,
        // sends one more, so the count in flight stays at four.
        connect(raw, &HttpExchange::finished, this, [&, raw, name] {
            if (raw->status() == 200)
                answered.insert(name);
            if (streaming)
                send_next();
        });
        in_flight.push_back(std::move(exchange));
    };
    for (int i = 0; i < 4; ++i)
        send_next();
    // Waiting for 100 answers first means the snapshot taken next is never trivially empty.
    QTRY_VERIFY_WITH_TIMEOUT(answered.size() >= 100, 30000);

    // Only names answered before the backup started are required in the copy; those answered while
    // it runs may or may not be in it.
    const QSet<QString> before = answered;
    QProcess backup;
    backup.setProcessChannelMode(QProcess::MergedChannels);
    backup.start(rating_server_binary(),
                 {QStringLiteral("backup"), copy, QStringLiteral("--database"),
                  QStringLiteral("sqlite:") + database});
    QVERIFY(backup.waitForStarted());
    // The spy's wait spins the event loop, so finished handlers keep sending submissions while the
    // backup runs; a blocking waitForFinished would freeze the stream.
    QSignalSpy finished(&backup, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    QVERIFY(finished.wait(60000));
    // A figure for the log only; no check depends on it.
    const int during = answered.size() - before.size();
    // Clearing the flag stops new sends, and the wait below lets those already sent finish before
    // the server is stopped.
    streaming = false;
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(in_flight.begin(), in_flight.end(), [](const auto &e) { return e->is_done(); }),
        30000);
    // With merged channels, readAll returns stdout and stderr together as the failure message.
    QVERIFY2(backup.exitStatus() == QProcess::NormalExit && backup.exitCode() == 0,
             backup.readAll().constData());
    qInfo() << "submissions answered while the backup ran:" << during;
    QVERIFY(server.stop());

    QSet<QString> copied;
    {
        // A named connection keeps this apart from the default one; the inner scope ends db and
        // the queries before removeDatabase, which wants no live handle on the connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        db.setDatabaseName(copy);
        // Read-only, so checking the copy cannot change it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
        QSqlQuery check(db);
        // A sound database answers integrity_check with a single row reading "ok".
        QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        QSqlQuery players(db);
        QVERIFY(
            players.exec(QStringLiteral("SELECT name FROM players WHERE name LIKE 'Streamer %'")));
        while (players.next())
            copied.insert(players.value(0).toString());
        QSqlQuery count(db);
        QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM players")) && count.next());
        // Every seeded player must be in the copy as well as the streamed ones.
        QVERIFY(count.value(0).toInt() >= 50000);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    for (const QString &name : before)
        QVERIFY2(copied.contains(name), qPrintable(name));
    // And nothing the server did not store: every copied one was sent.
    QVERIFY(copied.size() <= sent);
}

// Each row gives the --database argument and a fragment the output must contain. In refusals, %1
// becomes the temporary directory; the PostgreSQL URL has no %1, so it is passed unchanged.
// none.db is never created, while empty.db is the zero-length file refusals makes.
void TestServerBackup::refusals_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("said");
    QTest::newRow("PostgreSQL") << QStringLiteral("postgresql://rater@localhost/rating")
                                << QStringLiteral("pg_dump");
    QTest::newRow("no such database")
        << QStringLiteral("sqlite:%1/none.db") << QStringLiteral("unable to open");
    QTest::newRow("not a rating") << QStringLiteral("sqlite:%1/empty.db")
                                  << QStringLiteral("not a rating database");
}

void TestServerBackup::refusals()
{
    QFETCH(QString, database);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Created for every row, but only the "not a rating" row points at it; a zero-byte file holds
    // no tables.
    QFile empty(dir.filePath(QStringLiteral("empty.db")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    const Run backup =
        run(rating_server_binary(), {QStringLiteral("backup"), copy, QStringLiteral("--database"),
                                     database.arg(dir.path())});
    // Exactly 1, not merely nonzero.
    QCOMPARE(backup.exit_code, 1);
    QVERIFY2(backup.output.contains(said.toUtf8()), backup.output.constData());
    // Nothing is left where the copy would have gone.
    QVERIFY(!QFile::exists(copy));
    QVERIFY(!QFile::exists(copy + QStringLiteral(".partial")));
}

QTEST_GUILESS_MAIN(TestServerBackup)
#include "tst_server_backup.moc"
