// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// The metrics as Prometheus reads them: requests by path and status, the
// submission latency histogram, players per rating, database errors.

#include "routes/metrics.h"
#include "routes/routes.h"

#include <QtTest>

namespace {

// Wraps the std::string exposition in a QString so the checks below can search it with contains; a
// nullopt player count is passed through unchanged.
QString exposition(const Metrics &metrics, const std::optional<PlayerCounts> &players)
{
    return QString::fromStdString(metrics.exposition(players));
}

// Resolves a path to its route label through route_of with a GET, so counts are keyed the way the
// server keys them; a path with no route comes back as the label "other", as the first test shows.
std::string label(beast::string_view path)
{
    return std::string(route_of(http::verb::get, path).label);
}

} // namespace

class TestWebMetrics : public QObject
{
    Q_OBJECT

private slots:
    void requests_are_counted_by_path_and_status();
    void latency_buckets_are_cumulative_data();
    void latency_buckets_are_cumulative();
    void responder_counts_and_times_submissions_only();
    void players_and_errors_are_reported();
};

// Two 200s and one 404 on one path, plus a 404 on an unknown path, give three series: counts are
// kept per path and status pair, and unmatched paths share one label.
void TestWebMetrics::requests_are_counted_by_path_and_status()
{
    Metrics metrics;
    metrics.count_request(label("/rating/m"), 200);
    metrics.count_request(label("/rating/m"), 200);
    metrics.count_request(label("/rating/m"), 404);
    // This path has no route, so its count appears under path="other" below.
    metrics.count_request(label("/no/such/page"), 404);
    const QString text = exposition(metrics, std::nullopt);
    QVERIFY(text.contains(QStringLiteral("# TYPE quiverbolt_http_requests_total counter\n")));
    QVERIFY(text.contains(
        QStringLiteral("quiverbolt_http_requests_total{path=\"/rating/m\",status=\"200\"} 2\n")));
    QVERIFY(text.contains(
        QStringLiteral("quiverbolt_http_requests_total{path=\"/rating/m\",status=\"404\"} 1\n")));
    QVERIFY(text.contains(
        QStringLiteral("quiverbolt_http_requests_total{path=\"other\",status=\"404\"} 1\n")));
}

// Each row gives a latency in microseconds and the le label of the lowest bucket that must count
// it; 5000 µs lands in 0.005, so a value equal to a bound counts in that bucket, and 20 s is past
// every finite bound, so only +Inf counts it.
void TestWebMetrics::latency_buckets_are_cumulative_data()
{
    QTest::addColumn<int>("micros");
    QTest::addColumn<QString>("first_bucket");
    QTest::newRow("under a millisecond") << 400 << QStringLiteral("0.001");
    QTest::newRow("exactly on a bound") << 5000 << QStringLiteral("0.005");
    QTest::newRow("a slow one") << 300000 << QStringLiteral("0.5");
    QTest::newRow("beyond every bound") << 20000000 << QStringLiteral("+Inf");
}

void TestWebMetrics::latency_buckets_are_cumulative()
{
    QFETCH(int, micros);
    QFETCH(QString, first_bucket);
    Metrics metrics;
    metrics.observe_submission(std::chrono::microseconds(micros));
    const QString text = exposition(metrics, std::nullopt);
    // Every bucket from the first that holds the value on counts it, none before.
    bool reached = false;
    // Captures the le label and the count of each bucket line in the order they are printed; the
    // check below relies on that order being ascending.
    const QRegularExpression bucket(QStringLiteral(
        "quiverbolt_submission_duration_seconds_bucket\\{le=\"([^\"]+)\"\\} (\\d+)"));
    auto it = bucket.globalMatch(text);
    int buckets = 0;
    while (it.hasNext()) {
        const auto match = it.next();
        // Once the expected bucket is seen, reached stays true, so every later bucket must read 1
        // and every earlier one 0; for 400 µs the first bucket already matches, so all read 1.
        reached = reached || match.captured(1) == first_bucket;
        QCOMPARE(match.captured(2).toInt(), reached ? 1 : 0);
        ++buckets;
    }
    // One line for each configured bound, plus the +Inf bucket.
    QCOMPARE(buckets, int(Metrics::latency_buckets.size()) + 1);
    QVERIFY(reached);
    QVERIFY(text.contains(QStringLiteral("quiverbolt_submission_duration_seconds_count 1\n")));
    const QRegularExpression sum(
        QStringLiteral("quiverbolt_submission_duration_seconds_sum ([0-9.e-]+)\n"));
    // The sum is in seconds, so 5000 µs must read back as 0.005; the pattern admits e and minus so
    // a small sum printed in exponent form still parses.
    QCOMPARE(sum.match(text).captured(1).toDouble(), micros / 1e6);
}

// counting wraps a Responder so each response is both counted and passed on; the boolean decides
// whether the call is also timed as a submission.
void TestWebMetrics::responder_counts_and_times_submissions_only()
{
    Metrics metrics;
    int answered = 0;
    // Counts how often the wrapper forwards a response, proving the wrapped responder still
    // answers.
    const Responder count_answer = [&answered](Response) { ++answered; };
    // The wrapper is called at once with a 422, on the path flagged as a submission.
    metrics.counting("/", true, count_answer)(Response{http::status::unprocessable_entity, 11});
    metrics.counting("/healthz", false, count_answer)(Response{http::status::ok, 11});
    QCOMPARE(answered, 2);
    const QString text = exposition(metrics, std::nullopt);
    QVERIFY(text.contains(
        QStringLiteral("quiverbolt_http_requests_total{path=\"/\",status=\"422\"} 1\n")));
    QVERIFY(text.contains(
        QStringLiteral("quiverbolt_http_requests_total{path=\"/healthz\",status=\"200\"} 1\n")));
    // Only the "/" call was flagged, so the histogram holds one observation, not two.
    QVERIFY(text.contains(QStringLiteral("quiverbolt_submission_duration_seconds_count 1\n")));
}

// Errors are counted per operation; "read" must show 0 though never counted, so its series is
// present before any failure.
void TestWebMetrics::players_and_errors_are_reported()
{
    Metrics metrics;
    metrics.count_database_error("write");
    metrics.count_database_error("write");
    PlayerCounts counts;
    counts.men = 12;
    counts.women = 3;
    // With counts present, each rating is reported as a gauge labelled m or w.
    const QString text = exposition(metrics, counts);
    QVERIFY(text.contains(QStringLiteral("# TYPE quiverbolt_players gauge\n")));
    QVERIFY(text.contains(QStringLiteral("quiverbolt_players{rating=\"m\"} 12\n")));
    QVERIFY(text.contains(QStringLiteral("quiverbolt_players{rating=\"w\"} 3\n")));
    QVERIFY(
        text.contains(QStringLiteral("quiverbolt_database_errors_total{operation=\"read\"} 0\n")));
    QVERIFY(
        text.contains(QStringLiteral("quiverbolt_database_errors_total{operation=\"write\"} 2\n")));
    // When the database does not answer, the gauge is left out rather than zero.
    QVERIFY(!exposition(metrics, std::nullopt).contains(QStringLiteral("quiverbolt_players")));
}

QTEST_GUILESS_MAIN(TestWebMetrics)
#include "tst_web_metrics.moc"
