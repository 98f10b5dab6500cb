// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// The operator's commands: list, remove, ban and unban players.
#include "commands/commands.h"

#include "commands/commandline.h"
#include "rating/submission.h"
#include "store/store.h"

#include <QDateTime>

#include <cstdio>
#include <optional>

namespace {

// What list shows at most; narrow it with --rating, --name and --location.
constexpr int list_limit = 1000;

// Milliseconds since the epoch as UTC ISO 8601 text. For example, 0 gives 1970-01-01T00:00:00Z.
QString time_text(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toUTC().toString(Qt::ISODate);
}

// Who a command means, and where.
struct PlayerOptions
{
    // Only the location's help text differs between list and the single-player commands, so it
    // comes from the caller. The options are fields so that who_of and the commands query the same
    // objects that were added to the parser.
    explicit PlayerOptions(const QString &location_meaning)
        : location(QStringLiteral("location"), location_meaning, QStringLiteral("LOCATION"))
    {}

    QCommandLineOption database = database_option();
    QCommandLineOption rating{QStringLiteral("rating"), QStringLiteral("m (men's) or w (women's)."),
                              QStringLiteral("m|w")};
    QCommandLineOption name{QStringLiteral("name"),
                            QStringLiteral("The player's name (case and spaces as compared)."),
                            QStringLiteral("NAME")};
    QCommandLineOption location;
};

// What the command line says of a player: the rating when it gave one, and
// name and location as the server stores them (trimmed, inner white space
// folded) with the keys they are compared by.
struct Who
{
    // Empty when --rating was not given; list passes that on as no rating filter.
    std::optional<Rating> rating;
    // Its rating falls back to men when none was given. That fallback only reaches list, because
    // the single-player commands refuse a missing rating.
    Submission player;
};

// Reads --rating, --name and --location once the command line is parsed;
// nothing, the error printed, for a rating that is not m or w.
std::optional<Who> who_of(const QCommandLineParser &parser, const PlayerOptions &options)
{
    // An option that was not set reads as empty text, so a missing --name or --location gives an
    // empty name or location and the key identity_key makes of it.
    Who who;
    if (parser.isSet(options.rating)) {
        const QString letter = parser.value(options.rating);
        who.rating = rating_from_letter(letter);
        if (!who.rating) {
            print_error(QStringLiteral("--rating wants m or w, not \"%1\"").arg(letter));
            return std::nullopt;
        }
    }
    who.player.rating = who.rating.value_or(Rating::men);
    who.player.name = display_text(parser.value(options.name));
    who.player.location = display_text(parser.value(options.location));
    who.player.name_key = identity_key(who.player.name);
    who.player.location_key = identity_key(who.player.location);
    return who;
}

// remove, ban and unban: one player, named by rating, name and location,
// and the database open; or, with no store, the exit status of what went
// wrong, the error printed.
struct PlayerCommand
{
    Submission who;
    QString named; // as the output names them
    std::unique_ptr<Store> store;
    // Stays usage_error until the command line has been fully checked, then becomes failure, so a
    // database that will not open gives exit status 1.
    int status = usage_error;
};

// Parses and checks the command line, requires a rating and a name, then opens the database. The
// caller checks only store: null means stop with status.
PlayerCommand open_player_command(const QString &command, const QString &description,
                                  const QStringList &arguments)
{
    PlayerCommand opened;
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const PlayerOptions options(QStringLiteral("The player's location (default: none)."));
    parser.addOptions({options.database, options.rating, options.name, options.location});
    if (!parse_command_line(parser, arguments))
        return opened;
    const std::optional<Who> who = who_of(parser, options);
    if (!who)
        return opened;
    // A removal, ban or unban must hit exactly one player, so rating and name are required.
    // Location may be left out, because a player may have given none, and empty text then stands
    // for that.
    if (!who->rating || who->player.name.isEmpty()) {
        print_error(QStringLiteral("%1 wants --rating and --name (and --location when the "
                                   "player gave one)")
                        .arg(command));
        return opened;
    }
    opened.who = who->player;
    opened.named = QStringLiteral("%1 \"%2\" of \"%3\"")
                       .arg(rating_letter(opened.who.rating), opened.who.name, opened.who.location);
    opened.store = open_database(database_url(parser, options.database));
    opened.status = failure;
    return opened;
}

// Prints one tab-separated line per player, in the column order list's description gives. Names
// and locations go out as UTF-8 directly, because qPrintable would convert them to the local 8-bit
// encoding.
void print_player(const PlayerEntry &player)
{
    std::printf("%lld\t%s\t%s\t%s\t%d\t%s\t%d\n", static_cast<long long>(player.id),
                qPrintable(rating_letter(player.rating)), player.name.toUtf8().constData(),
                player.location.toUtf8().constData(), player.best,
                qPrintable(time_text(player.best_at_ms)), player.submissions);
}

// For a ban, best_at_ms is printed as the time after "banned"; ban passes the current time when it
// stores one.
void print_ban(const PlayerEntry &ban)
{
    std::printf("%s\t%s\t%s\tbanned %s\n", qPrintable(rating_letter(ban.rating)),
                ban.name.toUtf8().constData(), ban.location.toUtf8().constData(),
                qPrintable(time_text(ban.best_at_ms)));
}

} // namespace

int commands::list(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists players (id, rating, name, location, best, when set, "
                       "submissions), best first; with --banned, the bans."));
    const PlayerOptions options(QStringLiteral("Only players of this location (\"\" for none)."));
    const QCommandLineOption banned_option(QStringLiteral("banned"),
                                           QStringLiteral("List the bans instead."));
    parser.addOptions(
        {options.database, options.rating, options.name, options.location, banned_option});
    if (!parse_command_line(parser, arguments))
        return usage_error;
    const std::optional<Who> who = who_of(parser, options);
    if (!who)
        return usage_error;
    const std::unique_ptr<Store> store = open_database(database_url(parser, options.database));
    if (!store)
        return failure;

    std::vector<PlayerEntry> players;
    // --banned lists every ban and ignores --rating, --name and --location.
    if (parser.isSet(banned_option)) {
        if (!store->find_bans(players))
            return failed(store->last_error());
        for (const PlayerEntry &ban : players)
            print_ban(ban);
        return 0;
    }
    // The location key is set only when --location was given. That way --location "" can select
    // players without a location, while leaving the option out puts no limit on location.
    PlayerFilter filter;
    filter.rating = who->rating;
    filter.name_key = who->player.name_key;
    if (parser.isSet(options.location))
        filter.location_key = who->player.location_key;
    // At most list_limit (1000) players come back, so a broad query may show only part of the
    // rating.
    if (!store->find_players(filter, list_limit, players))
        return failed(store->last_error());
    for (const PlayerEntry &player : players)
        print_player(player);
    return 0;
}

int commands::remove(const QStringList &arguments)
{
    const PlayerCommand player = open_player_command(
        QStringLiteral("remove"),
        QStringLiteral("Takes a player and their places away; they may submit again."), arguments);
    if (!player.store)
        return player.status;
    const Submission &who = player.who;
    bool removed = false;
    if (!player.store->remove_player(who.rating, who.name_key, who.location_key, removed))
        return failed(player.store->last_error());
    std::printf("%s %s\n", removed ? "removed" : "no player", qPrintable(player.named));
    // Exits with failure when no player matched, so a script can tell a removal from a miss.
    return removed ? 0 : failure;
}

int commands::ban(const QStringList &arguments)
{
    const PlayerCommand player = open_player_command(
        QStringLiteral("ban"),
        QStringLiteral("Takes a player away and stores none of their later submissions."),
        arguments);
    if (!player.store)
        return player.status;
    bool removed = false;
    // ban_player receives the whole Submission with the names as given and the current time.
    // removed only changes the message, so the exit status is 0 whether or not the player was in
    // the rating.
    if (!player.store->ban_player(player.who, QDateTime::currentMSecsSinceEpoch(), removed))
        return failed(player.store->last_error());
    std::printf("banned %s%s\n", qPrintable(player.named),
                removed ? ", removed from the rating" : "");
    return 0;
}

int commands::unban(const QStringList &arguments)
{
    const PlayerCommand player =
        open_player_command(QStringLiteral("unban"), QStringLiteral("Lifts a ban."), arguments);
    if (!player.store)
        return player.status;
    const Submission &who = player.who;
    bool was_banned = false;
    if (!player.store->unban_player(who.rating, who.name_key, who.location_key, was_banned))
        return failed(player.store->last_error());
    std::printf("%s %s\n", was_banned ? "unbanned" : "no ban on", qPrintable(player.named));
    // As with remove, the status is failure when there was no ban to lift.
    return was_banned ? 0 : failure;
}
