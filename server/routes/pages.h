// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include "http/http.h"
#include "rating/submission.h"

struct Site;

// What the web paths do; the route table says which path each answers.
namespace pages {

enum class Format { html, json };

// GET /rating/m, /rating/w, and as JSON /api/v1/ratings/m, …/w: a rating
// (?player=, ?location=, ?after=, ?before=).
void rating(Rating rating, Format format, const Site &site, const Request &request,
            Responder respond);
template <Rating which, Format format>
void rating(const Site &site, const Request &request, Responder respond)
{
    rating(which, format, site, request, std::move(respond));
}

// Anything else under /rating/ or /api/v1/ratings/: 404, which ratings there are.
void no_rating(Format format, Responder respond);
template <Format format> void no_rating(const Site &, const Request &, Responder respond)
{
    no_rating(format, std::move(respond));
}

// GET /terms/: the game's terms of use; /terms: moved there.
void terms(const Site &site, const Request &request, Responder respond);
void terms_moved(const Site &site, const Request &request, Responder respond);
// GET /metrics: the counters in Prometheus' text format.
void metrics(const Site &site, const Request &request, Responder respond);
// GET /style.css, /favicon.svg: what the pages load.
void style(const Site &site, const Request &request, Responder respond);
void favicon(const Site &site, const Request &request, Responder respond);

// What every answer for a browser carries: no script of anyone's runs on a
// page, not even an inline one of our own, and no file is read as a type it
// was not sent as.
void add_browser_headers(Response &response);

} // namespace pages
