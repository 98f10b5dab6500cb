// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "http/http.h"
#include "routes/ratelimit.h"
#include "routes/reply.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

class CommitQueue;
class Metrics;
class ReadPool;

// What the handlers answer from.
struct Site
{
    CommitQueue &queue;
    ReadPool &reads;
    Metrics &metrics;
    QString public_url; // ends with "/"; links in replies start with it
};

// Answers a request that its route matched, now or later, through respond.
using Handler = void (*)(const Site &site, const Request &request, Responder respond);

enum class Match { whole, prefix };

enum class Kind {
    game,  // a submission from the game: rate-limited per address, its time measured
    plain, // plain text for a program
    page,  // for a browser: a wrong method is answered with the page headers
};

// One path the server answers, and how.
struct Route
{
    http::verb method;
    std::string_view path; // the whole path, or how it starts
    Match match;
    Handler handler;
    Kind kind;
    std::string_view label; // the path in the metrics; "other" where paths are not bounded
};

// Every path the server answers, in the order they are tried.
const std::vector<Route> &route_table();

// Where a request goes: the route that answers it; else the first route of
// its path, which means 405 (404 when there is none). The label counts it.
struct Routing
{
    const Route *route = nullptr;
    const Route *path_route = nullptr;
    std::string_view label = "other";
};
Routing route_of(http::verb method, beast::string_view path);

// The path of a request target: what comes before "?".
beast::string_view path_of(beast::string_view target);

// The server's side of HTTP: every request after it was read.
class Routes
{
public:
    Routes(Site site, int rate_limit);

    // What an HttpServer answers with: this object's handle, refuse and admit.
    Handlers handlers();

    void handle(Request &&request, Responder respond) const;
    // Too many submissions from the address: the answer instead of handling it.
    std::optional<Response> admit(const Request &request, const net::ip::address &peer);
    // The answer to a request that could not be read, counted.
    Response refuse(http::status status) const;

    // The same, not counted.
    static Response refusal(http::status status);
    // A reply document with its status, as the game receives it.
    static Response reply_response(const Reply &reply);

private:
    Site site;
    RateLimiter limiter;
};
