// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// The route table decides where a request goes: the route that answers it,
// 405 for a known path asked with another method, 404 for any other path;
// the metrics label it is counted under; and which requests the rate limit
// meets. No socket, no database.

#include "routes/metrics.h"
#include "routes/routes.h"
#include "store/commitqueue.h"
#include "store/readpool.h"
#include "store/store.h"

#include <QtTest>

namespace {

// Builds the bare request that route_of, handle and admit are given here: only a method and a
// target are set, and the target may carry a query such as "/?x=1", which the rows below show is
// not part of the matched path.
Request request_for(http::verb method, const char *target)
{
    return Request{method, target, 11};
}

// A path for the row: its own, or one that starts with it.
std::string path_for(const Route &route)
{
    // A prefix row is asked for with one character more than its own path, so "/rating/" is
    // reached as "/rating/x"; an exact row is asked for by its own path.
    return std::string(route.path) + (route.match == Match::prefix ? "x" : "");
}

// Routes over a database that is never opened: no request here reaches it.
struct Unopened
{
    CommitQueue queue{[](QString *) { return std::unique_ptr<Store>(); }};
    ReadPool reads{[](QString *) { return std::unique_ptr<Store>(); }, 1};
    Metrics metrics;
    // This Metrics is the object the tests later read with exposition, so whatever handle and
    // admit count shows up on site.metrics.
    Routes routes{Site{queue, reads, metrics, QStringLiteral("http://x/")}, 1};
};

} // namespace

// Registers the enum with Qt's meta-type system so that QTest::addColumn<http::verb> and QFETCH
// can carry it in data rows.
Q_DECLARE_METATYPE(http::verb)

class TestRouteTable : public QObject
{
    Q_OBJECT

private slots:
    void request_goes_to_its_route_data();
    void request_goes_to_its_route();
    void every_row_is_reached_by_its_method_and_path();
    void unrouted_requests_are_answered_and_counted_data();
    void unrouted_requests_are_answered_and_counted();
    void only_submissions_meet_the_rate_limit();
};

// Each row gives three answers from one lookup. route is the row that will answer, and is empty
// when the method does not fit. path_route is the row the path alone found, so route empty with
// path_route set means 405, and both empty means 404. label is the metrics name, which is "other"
// whenever the path is not one of the table's own, even when a prefix row answers.
void TestRouteTable::request_goes_to_its_route_data()
{
    QTest::addColumn<http::verb>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("route");      // the row that answers; empty: none
    QTest::addColumn<QByteArray>("path_route"); // the row the path found; empty: 404
    QTest::addColumn<QByteArray>("label");
    const auto get = http::verb::get;
    const auto post = http::verb::post;
    QTest::newRow("submission") << post << QByteArray("/") << QByteArray("/") << QByteArray("/")
                                << QByteArray("/");
    QTest::newRow("game's address read")
        << get << QByteArray("/") << QByteArray() << QByteArray("/") << QByteArray("/");
    QTest::newRow("health") << get << QByteArray("/healthz") << QByteArray("/healthz")
                            << QByteArray("/healthz") << QByteArray("/healthz");
    QTest::newRow("health posted") << post << QByteArray("/healthz") << QByteArray()
                                   << QByteArray("/healthz") << QByteArray("/healthz");
    QTest::newRow("women's page") << get << QByteArray("/rating/w") << QByteArray("/rating/w")
                                  << QByteArray("/rating/w") << QByteArray("/rating/w");
    QTest::newRow("page posted") << post << QByteArray("/rating/m") << QByteArray()
                                 << QByteArray("/rating/m") << QByteArray("/rating/m");
    // The prefix row "/rating/" takes both an unknown rating and a deeper path, yet counts them
    // under "other", so a made-up path never becomes a label of its own.
    QTest::newRow("no such rating") << get << QByteArray("/rating/x") << QByteArray("/rating/")
                                    << QByteArray("/rating/") << QByteArray("other");
    QTest::newRow("below a rating") << get << QByteArray("/rating/m/x") << QByteArray("/rating/")
                                    << QByteArray("/rating/") << QByteArray("other");
    QTest::newRow("men's JSON") << get << QByteArray("/api/v1/ratings/m")
                                << QByteArray("/api/v1/ratings/m")
                                << QByteArray("/api/v1/ratings/m")
                                << QByteArray("/api/v1/ratings/m");
    QTest::newRow("terms") << get << QByteArray("/terms/") << QByteArray("/terms/")
                           << QByteArray("/terms/") << QByteArray("/terms/");
    // "/terms" finds its own row but is still counted as "other", while "/terms/" is labelled with
    // its path.
    QTest::newRow("terms without slash") << get << QByteArray("/terms") << QByteArray("/terms")
                                         << QByteArray("/terms") << QByteArray("other");
    QTest::newRow("metrics deleted")
        << http::verb::delete_ << QByteArray("/metrics") << QByteArray() << QByteArray("/metrics")
        << QByteArray("/metrics");
    QTest::newRow("unknown path") << get << QByteArray("/nothing/here") << QByteArray()
                                  << QByteArray() << QByteArray("other");
    QTest::newRow("unknown path posted")
        << post << QByteArray("/submit") << QByteArray() << QByteArray() << QByteArray("other");
    QTest::newRow("rating without slash")
        << get << QByteArray("/rating") << QByteArray() << QByteArray() << QByteArray("other");
}

void TestRouteTable::request_goes_to_its_route()
{
    QFETCH(http::verb, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, route);
    QFETCH(QByteArray, path_route);
    QFETCH(QByteArray, label);
    // route_of is the lookup alone, with no site behind it; its Routing holds pointers into the
    // table, null where no row fits.
    const Routing routing = route_of(method, path.constData());
    // Turns a row pointer into its path, and null into the empty array that the table uses for no
    // row.
    const auto path_of_row = [](const Route *row) {
        return row ? QByteArray(row->path.data(), int(row->path.size())) : QByteArray();
    };
    QCOMPARE(path_of_row(routing.route), route);
    QCOMPARE(path_of_row(routing.path_route), path_route);
    QCOMPARE(QByteArray(routing.label.data(), int(routing.label.size())), label);
}

void TestRouteTable::every_row_is_reached_by_its_method_and_path()
{
    // A row that an earlier one hides would never answer.
    for (const Route &row : route_table()) {
        const std::string path = path_for(row);
        // Each row is asked for with its own method and a path it must match. Getting back the
        // same address, not just an equal row, shows that no earlier row catches the request
        // first.
        const Routing routing = route_of(row.method, path);
        QVERIFY2(routing.route == &row, path.c_str());
        QVERIFY2(routing.label == row.label, path.c_str());
        // A row with no handler would route the request yet have nothing to answer it.
        QVERIFY2(row.handler, path.c_str());
    }
}

// browser_headers says whether a Content-Security-Policy header is present; counted is the label
// set that this one request must add to quiverbolt_http_requests_total.
void TestRouteTable::unrouted_requests_are_answered_and_counted_data()
{
    QTest::addColumn<http::verb>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("allow");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("browser_headers");
    QTest::addColumn<QByteArray>("counted");
    // The query "?x=1" is dropped before matching, so the request is counted under path "/" and
    // the Allow header names POST, the only method the root takes.
    QTest::newRow("game's address read")
        << http::verb::get << QByteArray("/?x=1") << 405 << QByteArray("POST")
        << QByteArray("The game posts its submissions here.\n") << false
        << QByteArray(R"({path="/",status="405"})");
    QTest::newRow("health posted")
        << http::verb::post << QByteArray("/healthz") << 405 << QByteArray("GET")
        << QByteArray("GET only\n") << false << QByteArray(R"({path="/healthz",status="405"})");
    QTest::newRow("page posted") << http::verb::post << QByteArray("/rating/w?player=1") << 405
                                 << QByteArray("GET") << QByteArray("GET only\n") << true
                                 << QByteArray(R"({path="/rating/w",status="405"})");
    // The API prefix row knows the path, so this is 405 rather than 404, but "q" is no rating and
    // the count goes to "other".
    QTest::newRow("no rating posted")
        << http::verb::put << QByteArray("/api/v1/ratings/q") << 405 << QByteArray("GET")
        << QByteArray("GET only\n") << true << QByteArray(R"({path="other",status="405"})");
    QTest::newRow("unknown path") << http::verb::get << QByteArray("/nothing/here") << 404
                                  << QByteArray() << QByteArray("not found\n") << false
                                  << QByteArray(R"({path="other",status="404"})");
}

void TestRouteTable::unrouted_requests_are_answered_and_counted()
{
    QFETCH(http::verb, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, allow);
    QFETCH(QByteArray, body);
    QFETCH(bool, browser_headers);
    QFETCH(QByteArray, counted);
    // Each row gets a fresh site, so the counter starts at zero and the " 1" below shows the
    // request was counted exactly once.
    Unopened site;
    std::optional<Response> answer;
    // The answer is checked as soon as handle returns, so every one of these unrouted answers must
    // arrive through the callback before then.
    site.routes.handle(request_for(method, target.constData()),
                       [&answer](Response response) { answer = std::move(response); });
    QVERIFY(answer);
    QCOMPARE(int(answer->result_int()), status);
    // A missing Allow field reads as empty, which matches the empty column of the 404 row.
    QCOMPARE(QByteArray::fromStdString(std::string((*answer)[http::field::allow])), allow);
    QCOMPARE(QByteArray::fromStdString(answer->body()), body);
    QCOMPARE(answer->count("Content-Security-Policy") == 1, browser_headers);
    const QByteArray metrics = QByteArray::fromStdString(site.metrics.exposition(std::nullopt));
    QVERIFY2(metrics.contains("quiverbolt_http_requests_total" + counted + " 1\n"),
             metrics.constData());
}

void TestRouteTable::only_submissions_meet_the_rate_limit()
{
    // One submission a minute: the second is refused, and nothing else ever is.
    Unopened site;
    const net::ip::address peer = net::ip::make_address("192.0.2.1");
    // admit gives back no response when it lets a request through; the first submission from this
    // peer passes.
    QVERIFY(!site.routes.admit(request_for(http::verb::post, "/"), peer));
    const std::pair<http::verb, const char *> others[] = {{http::verb::get, "/healthz"},
                                                          {http::verb::get, "/rating/m"},
                                                          {http::verb::post, "/healthz"},
                                                          {http::verb::post, "/nothing"}};
    // Pages, health checks and unknown paths from the same peer, sent after its submission, are
    // each let through.
    for (const auto &[method, target] : others)
        QVERIFY2(!site.routes.admit(request_for(method, target), peer), target);
    // The query makes no difference: "/?again" is still a submission to "/", and it is the second
    // one within the minute, so it meets the limit.
    const std::optional<Response> refused =
        site.routes.admit(request_for(http::verb::post, "/?again"), peer);
    QVERIFY(refused);
    QCOMPARE(refused->result_int(), 429u);
    QVERIFY(refused->body().find("<message>") != std::string::npos);
    // The refusal is counted under the root path with status 429, though no route ever answered
    // it.
    QVERIFY(site.metrics.exposition(std::nullopt)
                .find(R"(quiverbolt_http_requests_total{path="/",status="429"} 1)") !=
            std::string::npos);
}

// Runs the slots under a Qt application without a GUI, which is all QtTest and the meta-type above
// need.
QTEST_GUILESS_MAIN(TestRouteTable)
#include "tst_route_table.moc"
