// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "routes/routes.h"

#include "rating/submission.h"
#include "routes/metrics.h"
#include "routes/pages.h"
#include "store/commitqueue.h"

namespace {

Response text_response(http::status status, const std::string &text)
{
    Response response{status, 11};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = text;
    return response;
}

// POST /: a submission from the game; the reply document.
void submit(const Site &site, const Request &request, Responder respond)
{
    // The body is taken as it came: no percent-decoding, any Content-Type.
    const std::string &body = request.body();
    const ParsedSubmission parsed =
        parse_submission(QByteArray(body.data(), static_cast<int>(body.size())));
    if (!parsed.submission)
        return respond(Routes::reply_response(rejected_reply(parsed.rejection)));

    site.queue.submit(*parsed.submission,
                      [respond = std::move(respond), url = site.public_url,
                       &metrics = site.metrics](std::optional<Standing> standing) {
                          if (!standing)
                              metrics.count_database_error("write");
                          if (standing && standing->banned)
                              return respond(Routes::reply_response(banned_reply()));
                          respond(Routes::reply_response(standing ? accepted_reply(*standing, url)
                                                                  : unavailable_reply()));
                      });
}

// GET /healthz: "ok" while the database answers.
void health(const Site &site, const Request &, Responder respond)
{
    if (site.queue.healthy())
        return respond(text_response(http::status::ok, "ok\n"));
    respond(text_response(http::status::service_unavailable, "database not answering\n"));
}

// The route table's words.
constexpr http::verb get = http::verb::get;
constexpr http::verb post = http::verb::post;
constexpr Match whole = Match::whole;
constexpr Match prefix = Match::prefix;
constexpr Kind game = Kind::game;
constexpr Kind plain = Kind::plain;
constexpr Kind page = Kind::page;
constexpr pages::Format html = pages::Format::html;
constexpr pages::Format json = pages::Format::json;
constexpr Rating men = Rating::men;
constexpr Rating women = Rating::women;

bool matches(const Route &route, beast::string_view path)
{
    const beast::string_view route_path(route.path.data(), route.path.size());
    return route.match == Match::whole ? path == route_path : path.starts_with(route_path);
}

// Rows for the same paths, one per method.
bool same_paths(const Route &a, const Route &b)
{
    return a.path == b.path && a.match == b.match;
}

// A path answered for another method: which ones it takes, in Allow and in words.
Response wrong_method(const Route &first)
{
    std::string allow;
    for (const Route &route : route_table()) {
        if (same_paths(route, first))
            allow += (allow.empty() ? "" : ", ") + std::string(http::to_string(route.method));
    }
    // A browser that opens the game's address learns what it is for.
    Response response = text_response(
        http::status::method_not_allowed,
        first.kind == Kind::game ? "The game posts its submissions here.\n" : allow + " only\n");
    if (first.kind == Kind::page)
        pages::add_browser_headers(response);
    response.set(http::field::allow, allow);
    return response;
}

} // namespace

const std::vector<Route> &route_table()
{
    // The first route whose path matches decides; of the routes for the same
    // paths, the one for the request's method answers it.
    using namespace pages;
    static const std::vector<Route> table = {
        // clang-format off
        // method path                 match   handler              kind   metrics label
        {post,    "/",                 whole,  submit,              game,  "/"},
        {get,     "/healthz",          whole,  health,              plain, "/healthz"},
        {get,     "/rating/m",         whole,  rating<men, html>,   page,  "/rating/m"},
        {get,     "/rating/w",         whole,  rating<women, html>, page,  "/rating/w"},
        {get,     "/rating/",          prefix, no_rating<html>,     page,  "other"},
        {get,     "/api/v1/ratings/m", whole,  rating<men, json>,   page,  "/api/v1/ratings/m"},
        {get,     "/api/v1/ratings/w", whole,  rating<women, json>, page,  "/api/v1/ratings/w"},
        {get,     "/api/v1/ratings/",  prefix, no_rating<json>,     page,  "other"},
        {get,     "/terms/",           whole,  terms,               page,  "/terms/"},
        {get,     "/terms",            whole,  terms_moved,         page,  "other"},
        {get,     "/metrics",          whole,  metrics,             page,  "/metrics"},
        {get,     "/style.css",        whole,  style,               page,  "/style.css"},
        {get,     "/favicon.svg",      whole,  favicon,             page,  "/favicon.svg"},
        // clang-format on
    };
    return table;
}

Routing route_of(http::verb method, beast::string_view path)
{
    Routing routing;
    for (const Route &route : route_table()) {
        if (!routing.path_route && matches(route, path)) {
            routing.path_route = &route;
            routing.label = route.label;
        }
        if (routing.path_route && same_paths(route, *routing.path_route) &&
            route.method == method) {
            routing.route = &route;
            break;
        }
    }
    return routing;
}

beast::string_view path_of(beast::string_view target)
{
    return target.substr(0, target.find('?'));
}

Routes::Routes(Site site, int rate_limit) : site(std::move(site)), limiter(rate_limit)
{}

Handlers Routes::handlers()
{
    return Handlers{[this](Request &&request, Responder respond) {
                        handle(std::move(request), std::move(respond));
                    },
                    [this](http::status status) { return refuse(status); },
                    [this](const Request &request, const net::ip::address &peer) {
                        return admit(request, peer);
                    }};
}

void Routes::handle(Request &&request, Responder respond) const
{
    const beast::string_view path = path_of(request.target());
    const Routing routing = route_of(request.method(), path);
    respond = site.metrics.counting(std::string(routing.label),
                                    routing.route && routing.route->kind == Kind::game,
                                    std::move(respond));
    if (routing.route)
        return routing.route->handler(site, request, std::move(respond));
    if (routing.path_route)
        return respond(wrong_method(*routing.path_route));
    respond(text_response(http::status::not_found, "not found\n"));
}

std::optional<Response> Routes::admit(const Request &request, const net::ip::address &peer)
{
    // Only submissions count: pages and health checks are cheap.
    const Routing routing = route_of(request.method(), path_of(request.target()));
    if (!routing.route || routing.route->kind != Kind::game || limiter.take(peer))
        return std::nullopt;
    site.metrics.count_request(std::string(routing.label),
                               static_cast<unsigned>(http::status::too_many_requests));
    return reply_response(rate_limited_reply());
}

Response Routes::refuse(http::status status) const
{
    site.metrics.count_request("-", static_cast<unsigned>(status));
    return refusal(status);
}

Response Routes::refusal(http::status status)
{
    // The game reads the body whatever the status: it gets a reply it can show.
    Reply reply = status == http::status::payload_too_large     ? too_large_reply()
                  : status == http::status::service_unavailable ? unavailable_reply()
                  : status == http::status::too_many_requests   ? rate_limited_reply()
                                                                : bad_request_reply();
    reply.status = static_cast<int>(status);
    return reply_response(reply);
}

Response Routes::reply_response(const Reply &reply)
{
    Response response{static_cast<http::status>(reply.status), 11};
    response.set(http::field::content_type, "text/xml; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    const QByteArray document = reply_document(reply);
    response.body().assign(document.constData(), static_cast<std::size_t>(document.size()));
    return response;
}
