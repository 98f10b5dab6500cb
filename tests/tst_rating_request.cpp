// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "rating/ratingrequest.h"
#include "support/ratingserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

// Registers ScriptedReply as a metatype so that QTest::addColumn and QFETCH can carry it as a row
// value in reply_body_keeps_only_whole_replies_in_time_data.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// One small, complete reply body shared by several rows, which expect these exact bytes back from
// reply_body.
const QByteArray small_reply = "<rating><local_top>5</local_top><world_top>120</world_top>"
                               "<message>Well shaken!</message></rating>";

} // namespace

// The request and the reply guards without a window: a real local server
// answers each submission as scripted.
class TestRatingRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The spies record the finished(QNetworkReply *) argument, and the rows read it back with
        // value<QNetworkReply *>(). That needs the pointer type registered before any spy is made.
        qRegisterMetaType<QNetworkReply *>();
        // Every slot talks to this one server, so a failure to listen stops the whole test case
        // here and reports the server's own error text.
        QVERIFY2(server.listen(), qPrintable(server.error_string()));
    }
    // Runs before every test function and every data row, so requests() and the queued replies
    // hold only what the current row caused.
    void init() { server.clear(); }

    void posts_the_body_raw_as_a_form()
    {
        // The body holds '+', '&', '=', '%', an entity and non-ASCII bytes, all of which form
        // encoding would rewrite. Comparing the received body byte for byte with this one
        // therefore shows it went out unchanged.
        const QByteArray body = "xml=<quiverbolt_data><name>A+B &amp; \xc3\x84 =1%</name>";
        QNetworkAccessManager manager;
        QSignalSpy finished(&manager, &QNetworkAccessManager::finished);
        QNetworkReply *reply = post_submission(manager, body);
        QVERIFY(finished.wait(10000));
        // The finished reply still exists at this point; deleteLater frees it once control returns
        // to the event loop, after the checks below.
        reply->deleteLater();

        // Exactly one request must arrive: no retry and no second submission.
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.body, body);
    }

    void reply_body_keeps_only_whole_replies_in_time_data()
    {
        QTest::addColumn<ScriptedReply>("script");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("deadline_ms");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("abandoned");

        // 30 s is far longer than any scripted reply takes, so rows that use it are never cut off
        // by the deadline; only the last two rows use short deadlines.
        const int deadline = 30000;
        // Exactly 64 × 1024 = 65536 bytes, the largest body the rows expect to be kept. The row
        // below with one byte more expects an empty body.
        const QByteArray exact = padded_reply(64 * 1024);
        QTest::newRow("whole reply") << ScriptedReply::answer(small_reply) << 1 << deadline
                                     << small_reply << false;
        QTest::newRow("trickled reply") << ScriptedReply::trickle(small_reply, 7, 10) << 1
                                        << deadline << small_reply << false;
        QTest::newRow("exactly 64 KiB") << ScriptedReply::answer(exact) << 1 << deadline << exact
                                        << false;
        QTest::newRow("HTTP error keeps its body")
            << ScriptedReply::answer(small_reply, 503) << 1 << deadline << small_reply << false;
        // A reply that arrives whole before the size check is dropped, not abandoned.
        QTest::newRow("over 64 KiB at once")
            << ScriptedReply::answer(padded_reply(64 * 1024 + 1)) << 1 << deadline << QByteArray()
            << false;
        // Slow enough that the size check sees it grow past the limit.
        QTest::newRow("over 64 KiB trickled")
            << ScriptedReply::trickle(padded_reply(200 * 1024), 16 * 1024, 100) << 1 << deadline
            << QByteArray() << true;
        // Qt sends the request again after a connection drops unanswered.
        QTest::newRow("connection reset") << ScriptedReply::reset() << 5 << deadline
                                          << QByteArray() << false;
        // The server never answers, so only the 500 ms deadline ends the exchange, and the reply
        // must report a cancellation.
        QTest::newRow("silent server") << ScriptedReply::stall() << 1 << 500 << QByteArray()
                                       << true;
        // Progress every few hundred milliseconds, so only a deadline on the
        // whole exchange ends it.
        QTest::newRow("a byte now and then")
            << ScriptedReply::trickle(small_reply, 1, 300) << 1 << 1500 << QByteArray() << true;
    }

    void reply_body_keeps_only_whole_replies_in_time()
    {
        QFETCH(ScriptedReply, script);
        QFETCH(int, times);
        QFETCH(int, deadline_ms);
        QFETCH(bool, abandoned);
        // times says how often the script is served. The reset row queues it 5 times, so every
        // resent request meets a reset as well.
        server.queue_reply(script, times);

        QNetworkAccessManager manager;
        QSignalSpy finished(&manager, &QNetworkAccessManager::finished);
        // An empty form field is enough, because these rows test the reply, not the request.
        QNetworkReply *reply = post_submission(manager, "xml=", deadline_ms);
        // Generous: proves an answer at all, not its speed.
        QVERIFY(finished.wait(deadline_ms + 20000));
        // Confirms the spy caught this reply and not some other one the manager finished.
        QCOMPARE(finished.first().first().value<QNetworkReply *>(), reply);

        // QTEST compares against the current row's "body" column. An empty QByteArray means
        // nothing was kept.
        QTEST(reply_body(*reply), "body");
        // Abandoned rows must end as OperationCanceledError. Every other row, including those
        // whose body is dropped, must end with a different error state.
        QCOMPARE(reply->error() == QNetworkReply::OperationCanceledError, abandoned);
        reply->deleteLater();
    }

    void redirect_body_is_the_reply_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("301 moved permanently") << 301;
        QTest::newRow("302 found") << 302;
        QTest::newRow("303 see other") << 303;
        QTest::newRow("307 temporary redirect") << 307;
        QTest::newRow("308 permanent redirect") << 308;
    }

    void redirect_body_is_the_reply()
    {
        QFETCH(int, status);
        // The redirect carries small_reply as its own body, and the second queued answer is what a
        // followed redirect would return.
        server.queue_reply(ScriptedReply::redirect(status, "/elsewhere", small_reply));
        server.queue_reply(ScriptedReply::answer("<r><message>Followed</message></r>"));

        QNetworkAccessManager manager;
        QSignalSpy finished(&manager, &QNetworkAccessManager::finished);
        QNetworkReply *reply = post_submission(manager, "xml=");
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().value<QNetworkReply *>(), reply);

        // One request, to the endpoint; the redirect's own body is read.
        QCOMPARE(server.requests().size(), 1);
        // Only one request reached the server, and it went to "/", so "/elsewhere" was never
        // fetched.
        QCOMPARE(server.requests().first().path, QByteArray("/"));
        // The reply keeps the redirect status itself, not the 200 of the follow-up answer.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(reply_body(*reply), small_reply);
        reply->deleteLater();
    }

private:
    // Shared by every slot. It listens from initTestCase on and is cleared in init.
    RatingServer server;
};

// No QApplication or widgets are needed for network tests, so the plain core event loop is enough.
QTEST_GUILESS_MAIN(TestRatingRequest)
#include "tst_rating_request.moc"
