// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "web/ratingpage.h"

#include "web/json.h"
#include "web/pageshell.h"

#include <QCoreApplication>
#include <QDate>
#include <QTime>
#include <QStringList>

namespace {

// Looks texts up under the "RatingPage" translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("RatingPage", text);
}

// Any rating other than women gets the men's title.
QString rating_title(Rating rating)
{
    return rating == Rating::women ? tr("Women's rating") : tr("Men's rating");
}

// A moment's date and time in UTC. Built from the day number rather than
// through QDateTime, which consults the local time zone (and the file behind
// it) at every conversion: a page shows a hundred of them.
struct Utc
{
    QDate date;
    QTime time;
};

// Splits the time into whole days since 1970-01-01 and milliseconds into that day. C++ division
// truncates toward zero, so a time before 1970 leaves a negative rest. The step below moves that
// rest into 0..day_ms-1 and takes one day off. Example: -1 ms gives days 0 and rest -1, which
// becomes rest 86399999 and days -1, that is 23:59:59.999 on 1969-12-31.
Utc utc_of(qint64 ms_since_epoch)
{
    constexpr qint64 day_ms = 24 * 60 * 60 * 1000;
    // This is the Julian day number of 1970-01-01, so a count of days from the epoch becomes the
    // day number that QDate::fromJulianDay takes.
    constexpr qint64 julian_day_of_1970 = 2440588;
    qint64 days = ms_since_epoch / day_ms;
    qint64 rest = ms_since_epoch % day_ms;
    if (rest < 0) {
        rest += day_ms;
        --days;
    }
    // The rest is below day_ms (86400000), so it fits in an int.
    return Utc{QDate::fromJulianDay(julian_day_of_1970 + days),
               QTime::fromMSecsSinceStartOfDay(int(rest))};
}

// Readers see the date and the minute. The datetime attribute carries the full iso_time, with
// seconds and Z, for software. Both are UTC, which matches the table's "Set (UTC)" heading.
Html when_set(qint64 ms)
{
    const Utc when = utc_of(ms);
    return Html("<time") + attribute("datetime", iso_time(ms)) + ">" +
           html_text(when.date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                     when.time.toString(QStringLiteral("HH:mm"))) +
           "</time>";
}

// Bidirectional isolation: a right-to-left override in a name turns only
// that name around, never the cells beside it.
Html isolated(const QString &text)
{
    return Html("<bdi>") + html_text(text) + "</bdi>";
}

// Every row gets the id player-<id>, so any player's row can be linked to. Only the highlighted
// row also gets the class "you", which the style sheet colours, and aria-current.
Html player_row(const RatingView &view, const PlayerRecord &row)
{
    const bool highlighted = row.player_id == view.highlighted;
    Html html = Html("<tr") + attribute("id", QStringLiteral("player-%1").arg(row.player_id));
    if (highlighted)
        html += attribute("class", QStringLiteral("you")) +
                attribute("aria-current", QStringLiteral("true"));
    // The player's own place is where the game's link ("#you") leads.
    html += Html("><td class=\"place\"") +
            (highlighted ? attribute("id", QStringLiteral("you")) : Html()) + ">" +
            html_number(row.place) + "</td><td class=\"name\">" + isolated(row.name) +
            "</td><td class=\"location\">";
    // Only the world view links a location to that location's own rating. On a local view, and for
    // an empty location, the text is shown without a link.
    if (!row.location.isEmpty() && view.location.isEmpty()) {
        html += Html("<a") + attribute("href", view_link(view.rating, row.location)) + ">" +
                isolated(row.location) + "</a>";
    } else {
        html += isolated(row.location);
    }
    html += Html("</td><td class=\"best\">") + html_number(row.best) + "</td><td class=\"when\">" +
            when_set(row.best_at) + "</td></tr>\n";
    return html;
}

// An empty view gives one sentence instead of an empty table, naming the location on a local view.
// On a local view the place column is headed "Local place".
Html rating_table(const RatingView &view)
{
    if (view.rows.empty()) {
        const QString empty = view.location.isEmpty()
                                  ? tr("No players yet.")
                                  : tr("No players from %1 yet.").arg(view.location);
        return Html("<p class=\"empty\">") + html_text(empty) + "</p>\n";
    }
    Html html = Html("<table class=\"rating\">\n<thead><tr><th class=\"place\">") +
                html_text(view.location.isEmpty() ? tr("Place") : tr("Local place")) +
                "</th><th class=\"name\">" + html_text(tr("Name")) +
                "</th><th class=\"location\">" + html_text(tr("Location")) +
                "</th><th class=\"best\">" + html_text(tr("Best")) + "</th><th class=\"when\">" +
                html_text(tr("Set (UTC)")) + "</th></tr></thead>\n<tbody>\n";
    for (const PlayerRecord &row : view.rows)
        html += player_row(view, row);
    return html + "</tbody>\n</table>\n";
}

// Gives nothing when there is neither a previous nor a next page. "before" the previous key leads
// to the higher players, and "after" the next key to the lower ones. key_parameter carries the key
// in the link.
Html paging(const RatingView &view)
{
    if (!view.previous && !view.next)
        return Html();
    Html html("<nav class=\"pages\">");
    if (view.previous) {
        html += Html("<a rel=\"prev\"") +
                attribute("href", view_link(view.rating, view.location, "before",
                                            key_parameter(*view.previous))) +
                ">" + html_text(tr("← Higher")) + "</a>";
    }
    if (view.next) {
        html += Html("<a rel=\"next\"") +
                attribute("href", view_link(view.rating, view.location, "after",
                                            key_parameter(*view.next))) +
                ">" + html_text(tr("Lower →")) + "</a>";
    }
    return html + "</nav>\n";
}

// The form's action is the rating's letter, relative to the page's folder like view_link, so a GET
// submit with Oslo asks for "m?location=Oslo". The field starts with the current location. The
// "World" link back to the bare letter appears only on a local view.
Html location_form(const RatingView &view)
{
    return Html("<form class=\"find\" method=\"get\"") +
           attribute("action", rating_letter(view.rating)) + "><label>" +
           html_text(tr("Location")) + " <input name=\"location\" maxlength=\"64\"" +
           attribute("value", view.location) + "></label> <button>" + html_text(tr("Show")) +
           "</button>" +
           (view.location.isEmpty() ? Html()
                                    : Html(" <a") + attribute("href", rating_letter(view.rating)) +
                                          ">" + html_text(tr("World")) + "</a>") +
           "</form>\n";
}

// One player as the text of a JSON object. Its set_at uses the same iso_time as the page's
// datetime attribute.
QString player_json(const PlayerRecord &row)
{
    return JsonObject()
        .add("place", row.place)
        .add("id", row.player_id)
        .add("name", row.name)
        .add("location", row.location)
        .add("best", row.best)
        .add("set_at", iso_time(row.best_at))
        .text();
}

} // namespace

// Joins the three parts of the rating order with dots: the best, when it was set, and the id. For
// example, best 1200, best_at 5000 and id 42 give "1200.5000.42", which parse_key_parameter reads
// back.
QString key_parameter(const ListingKey &key)
{
    return QStringLiteral("%1.%2.%3").arg(key.best).arg(key.best_at).arg(key.player_id);
}

std::optional<ListingKey> parse_key_parameter(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    bool ok[3] = {};
    ListingKey key;
    key.best = parts[0].toInt(&ok[0]);
    key.best_at = parts[1].toLongLong(&ok[1]);
    key.player_id = parts[2].toLongLong(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || key.best < 0 || key.player_id < 0)
        return std::nullopt;
    return key;
}

// Puts location first, then the one extra parameter, each value passed through url_component. With
// neither, the link is just the rating's letter.
QString view_link(Rating rating, const QString &location, const char *name, const QString &value)
{
    QStringList parameters;
    if (!location.isEmpty())
        parameters << QStringLiteral("location=") + url_component(location);
    if (name)
        parameters << QLatin1String(name) + QLatin1Char('=') + url_component(value);
    QString link = rating_letter(rating);
    if (!parameters.isEmpty())
        link += QLatin1Char('?') + parameters.join(QLatin1Char('&'));
    return link;
}

// Unlike when_set's visible text, this keeps the seconds and ends with Z, the form that JSON and
// the datetime attribute carry.
QString iso_time(qint64 ms_since_epoch)
{
    const Utc when = utc_of(ms_since_epoch);
    return when.date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
           when.time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('Z');
}

// The title is plain text. The heading puts the location in <bdi>, as the table does. The rating
// decides which header link is marked current: women, or otherwise men.
Html rating_page(const RatingView &view)
{
    const QString title = view.location.isEmpty()
                              ? rating_title(view.rating)
                              : tr("%1 in %2").arg(rating_title(view.rating), view.location);
    Html heading = html_text(rating_title(view.rating));
    if (!view.location.isEmpty())
        heading += Html(" <span class=\"in\">") + html_text(tr("in")) + "</span> " +
                   isolated(view.location);
    const Html body = Html("<h1>") + heading + "</h1>\n" + location_form(view) +
                      rating_table(view) + paging(view);
    return page_shell(title, view.rating == Rating::women ? Section::women : Section::men, body);
}

// Section::none leaves every header link unmarked.
Html message_page(const QString &title, const QString &message)
{
    return page_shell(title, Section::none,
                      Html("<h1>") + html_text(title) + "</h1>\n<p>" + html_text(message) +
                          "</p>\n");
}

// A missing location, player, previous or next is written as JSON null rather than left out, so a
// client always finds each field. highlighted 0 counts as missing. previous and next hold the same
// relative links the page uses. players is joined here from each player's text and added through
// add_json.
QString rating_json(const RatingView &view)
{
    QStringList players;
    for (const PlayerRecord &row : view.rows)
        players << player_json(row);
    JsonObject json;
    json.add("rating", rating_letter(view.rating));
    if (view.location.isEmpty())
        json.add_null("location");
    else
        json.add("location", view.location);
    if (view.highlighted)
        json.add("player", view.highlighted);
    else
        json.add_null("player");
    json.add_json("players", QLatin1Char('[') + players.join(QLatin1Char(',')) + QLatin1Char(']'));
    if (view.previous)
        json.add("previous",
                 view_link(view.rating, view.location, "before", key_parameter(*view.previous)));
    else
        json.add_null("previous");
    if (view.next)
        json.add("next", view_link(view.rating, view.location, "after", key_parameter(*view.next)));
    else
        json.add_null("next");
    return json.text() + QLatin1Char('\n');
}
