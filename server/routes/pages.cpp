// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "routes/pages.h"

#include "routes/metrics.h"
#include "routes/ratingview.h"
#include "routes/routes.h"
#include "store/readpool.h"
#include "store/store.h"
#include "web/json.h"
#include "web/pageshell.h"
#include "web/termspage.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Pages", text);
}

Response response_of(http::status status, const char *content_type, const QByteArray &body)
{
    Response response{status, 11};
    response.set(http::field::content_type, content_type);
    pages::add_browser_headers(response);
    response.body().assign(body.constData(), static_cast<std::size_t>(body.size()));
    return response;
}

Response page_response(http::status status, const Html &page)
{
    Response response = response_of(status, "text/html; charset=utf-8", page.utf8());
    response.set(http::field::cache_control, "no-cache");
    return response;
}

Response json_response(http::status status, const QString &json)
{
    Response response = response_of(status, "application/json; charset=utf-8", json.toUtf8());
    response.set(http::field::cache_control, "no-cache");
    return response;
}

Response problem(bool json, http::status status, const QString &title, const QString &message)
{
    if (json)
        return json_response(status, JsonObject().add("error", message).text() + QLatin1Char('\n'));
    return page_response(status, message_page(title, message));
}

Response asset(const char *content_type, const char *body)
{
    Response response = response_of(http::status::ok, content_type, QByteArray(body));
    response.set(http::field::cache_control, "max-age=3600");
    return response;
}

} // namespace

void pages::add_browser_headers(Response &response)
{
    response.set("Content-Security-Policy", "default-src 'self'");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "same-origin");
}

void pages::rating(Rating rating, Format format, const Site &site, const Request &request,
                   Responder respond)
{
    const bool json = format == Format::json;
    const beast::string_view target = request.target();
    const auto question = target.find('?');
    const beast::string_view query =
        question == beast::string_view::npos ? beast::string_view() : target.substr(question + 1);
    QString why;
    const std::optional<RatingQuery> parsed =
        parse_rating_query(rating, QByteArray(query.data(), int(query.size())), &why);
    if (!parsed)
        return respond(problem(json, http::status::bad_request, tr("Bad request"), why));

    site.reads.run([json, asked = *parsed, &metrics = site.metrics,
                    respond = std::move(respond)](Store *store) {
        if (!store) {
            return respond(problem(json, http::status::service_unavailable, tr("Busy"),
                                   tr("The rating is busy. Try again in a moment.")));
        }
        RatingView view;
        switch (load_rating_view(*store, asked, view)) {
        case ViewResult::shown:
            return respond(json ? json_response(http::status::ok, rating_json(view))
                                : page_response(http::status::ok, rating_page(view)));
        case ViewResult::not_found:
            return respond(problem(json, http::status::not_found, tr("No such player"),
                                   tr("This rating has no player %1.").arg(*asked.player)));
        case ViewResult::database_error:
            metrics.count_database_error("read");
            return respond(problem(json, http::status::service_unavailable, tr("Unavailable"),
                                   tr("The rating cannot be read just now. Try again later.")));
        }
    });
}

void pages::no_rating(Format format, Responder respond)
{
    respond(problem(format == Format::json, http::status::not_found, tr("Not found"),
                    tr("There is a men's rating (m) and a women's rating (w).")));
}

void pages::terms(const Site &, const Request &, Responder respond)
{
    respond(page_response(http::status::ok, terms_page(game_terms())));
}

void pages::terms_moved(const Site &, const Request &, Responder respond)
{
    Response response =
        response_of(http::status::moved_permanently, "text/plain; charset=utf-8", "terms/\n");
    response.set(http::field::location, "terms/");
    respond(std::move(response));
}

void pages::metrics(const Site &site, const Request &, Responder respond)
{
    site.reads.run([&metrics = site.metrics, respond = std::move(respond)](Store *store) {
        std::optional<PlayerCounts> players;
        PlayerCounts counts;
        if (store && store->count_players(counts))
            players = counts;
        else if (store)
            metrics.count_database_error("read");
        const std::string text = metrics.exposition(players);
        Response response{http::status::ok, 11};
        response.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
        response.set("X-Content-Type-Options", "nosniff");
        response.body() = text;
        respond(std::move(response));
    });
}

void pages::style(const Site &, const Request &, Responder respond)
{
    respond(asset("text/css; charset=utf-8", style_sheet));
}

void pages::favicon(const Site &, const Request &, Responder respond)
{
    respond(asset("image/svg+xml", favicon_svg));
}
