// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "commands/commands.h"

#include "commands/commandline.h"
#include "http/httpserver.h"
#include "routes/metrics.h"
#include "routes/routes.h"
#include "store/commitqueue.h"
#include "store/readpool.h"
#include "store/sharedorder.h"
#include "store/store.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// Submissions a minute from one address unless --rate-limit says otherwise:
// a player submits after a game of ten seconds at the most, so thirty leave
// room for several phones behind one address.
constexpr int default_rate_limit = 30;
// Open connections at most unless --max-connections says otherwise.
constexpr int default_connection_limit = 10000;
// File descriptors kept for the database, the log and the listener.
constexpr rlim_t descriptors_kept = 64;
// Threads that answer the rating pages and the API, each with its own connection.
constexpr int read_threads = 2;

// What serve was asked to do.
struct ServeOptions
{
    tcp::endpoint endpoint;
    QString listen;     // as given, for messages
    QString database;   // a database URL
    QString public_url; // empty: the address the server listens on
    int rate_limit = default_rate_limit;
    int max_connections = default_connection_limit;
};

// "127.0.0.1:8390", "[::1]:8390" or "localhost:8390".
std::optional<tcp::endpoint> endpoint_of(const QString &text)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    bool port_ok = false;
    const uint port = text.mid(colon + 1).toUInt(&port_ok);
    if (!port_ok || port > 65535)
        return std::nullopt;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host == QLatin1String("localhost"))
        host = QStringLiteral("127.0.0.1");
    beast::error_code ec;
    const auto address = net::ip::make_address(host.toStdString(), ec);
    if (ec)
        return std::nullopt;
    return tcp::endpoint(address, static_cast<unsigned short>(port));
}

QString url_of(const tcp::endpoint &endpoint)
{
    const QString host = QString::fromStdString(endpoint.address().to_string());
    return QStringLiteral("http://%1:%2/")
        .arg(endpoint.address().is_v6() ? QLatin1Char('[') + host + QLatin1Char(']') : host)
        .arg(endpoint.port());
}

// Raises the open-files limit as far as the system allows, and gives the
// connections that may be open within it.
std::size_t connection_limit(int wanted)
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return static_cast<std::size_t>(wanted);
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur == RLIM_INFINITY)
        return static_cast<std::size_t>(wanted);
    const rlim_t room = files.rlim_cur > 2 * descriptors_kept ? files.rlim_cur - descriptors_kept
                                                              : files.rlim_cur / 2;
    return static_cast<std::size_t>(std::min<rlim_t>(room, static_cast<rlim_t>(wanted)));
}

// Reads serve's options; nothing, with the error printed, when one is wrong.
std::optional<ServeOptions> parse_serve_options(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Answers the game's rating submissions (POST /) and GET /healthz over HTTP."));
    const QCommandLineOption listen_option(
        QStringLiteral("listen"),
        QStringLiteral("Address and port to listen on (port 0: any free one)."),
        QStringLiteral("ADDR:PORT"), QStringLiteral("127.0.0.1:8390"));
    const QCommandLineOption database_option(
        QStringLiteral("database"),
        QStringLiteral("Database: sqlite:/path/to/file.db (default: a file under "
                       "$XDG_DATA_HOME/quiverbolt/) or a PostgreSQL URI, "
                       "postgresql://user@host/dbname (password from PGPASSFILE or the "
                       "URI's passfile)."),
        QStringLiteral("URL"));
    const QCommandLineOption public_url_option(
        QStringLiteral("public-url"),
        QStringLiteral("Address players reach the server at, for the links in replies "
                       "(default: http://ADDR:PORT/)."),
        QStringLiteral("URL"));
    const QCommandLineOption rate_limit_option(
        QStringLiteral("rate-limit"),
        QStringLiteral("Submissions a minute from one address, 0 for no limit (default: %1).")
            .arg(default_rate_limit),
        QStringLiteral("N"), QString::number(default_rate_limit));
    const QCommandLineOption max_connections_option(
        QStringLiteral("max-connections"),
        QStringLiteral("Open connections at most; past them a new one is answered 503 at once "
                       "(default: %1, fewer when the open-files limit is lower).")
            .arg(default_connection_limit),
        QStringLiteral("N"), QString::number(default_connection_limit));
    parser.addOptions({listen_option, database_option, public_url_option, rate_limit_option,
                       max_connections_option});
    if (!parse_command_line(parser, arguments))
        return std::nullopt;

    ServeOptions options;
    options.listen = parser.value(listen_option);
    const std::optional<tcp::endpoint> endpoint = endpoint_of(options.listen);
    if (!endpoint) {
        print_error(QStringLiteral("--listen wants ADDR:PORT, as in 127.0.0.1:8390, not ") +
                    options.listen);
        return std::nullopt;
    }
    options.endpoint = *endpoint;
    bool number_ok = false;
    options.rate_limit = parser.value(rate_limit_option).toInt(&number_ok);
    if (!number_ok || options.rate_limit < 0) {
        print_error(QStringLiteral("--rate-limit wants a number, 0 or more"));
        return std::nullopt;
    }
    options.max_connections = parser.value(max_connections_option).toInt(&number_ok);
    if (!number_ok || options.max_connections < 1) {
        print_error(QStringLiteral("--max-connections wants a number, 1 or more"));
        return std::nullopt;
    }
    options.database = database_url(parser, database_option);
    options.public_url = parser.value(public_url_option);
    return options;
}

// Listens and answers until SIGINT or SIGTERM; the database's side is open.
int answer_http(const ServeOptions &options, CommitQueue &queue, ReadPool &reads)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    net::io_context io(static_cast<int>(threads));
    HttpServer server(io);
    server.set_connection_limit(connection_limit(options.max_connections));
    std::string listen_error;
    if (!server.listen(options.endpoint, &listen_error)) {
        return failed(QStringLiteral("cannot listen on %1: %2")
                          .arg(options.listen, QString::fromStdString(listen_error)));
    }
    // The links in replies need the port the system chose for port 0.
    const QString local_url = url_of(server.local_endpoint());
    QString public_url = options.public_url.isEmpty() ? local_url : options.public_url;
    if (!public_url.endsWith(QLatin1Char('/')))
        public_url += QLatin1Char('/');
    Metrics metrics;
    Routes routes(Site{queue, reads, metrics, public_url}, options.rate_limit);
    server.start(routes.handlers());

    net::signal_set stop_signals(io, SIGINT, SIGTERM);
    stop_signals.async_wait([&server](const beast::error_code &ec, int) {
        if (!ec)
            server.stop();
    });
    std::fprintf(stderr, "database %s\nlistening on %s\n",
                 qPrintable(redacted_database_url(options.database)), qPrintable(local_url));
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back([&io] { io.run(); });
    io.run();
    for (std::thread &thread : pool)
        thread.join();
    return 0;
}

} // namespace

int commands::serve(const QStringList &arguments)
{
    const std::optional<ServeOptions> options = parse_serve_options(arguments);
    if (!options)
        return usage_error;
    // The writer first (it brings the schema up to date), its places built,
    // then the readers on connections of their own; closed in turn after the
    // last answer.
    const QString database = options->database;
    const auto opener = [database](QString *error) { return open_store(database, error); };
    CommitQueue queue(opener);
    // The readers list players from one rating order in memory, which the
    // first of them builds.
    const auto order = std::make_shared<SharedOrder>();
    const auto reader_opener = [database, order](QString *error) {
        std::unique_ptr<Store> store = open_store(database, error);
        if (store) {
            store->share_order(order);
            if (!store->prepare_order()) {
                *error = store->last_error();
                return std::unique_ptr<Store>();
            }
        }
        return store;
    };
    ReadPool reads(reader_opener, read_threads);
    QString error;
    if (!queue.start(&error))
        return failed(QStringLiteral("cannot open the database: ") + error);
    if (!reads.start(&error))
        return failed(QStringLiteral("cannot open the database for reading: ") + error);
    const int status = answer_http(*options, queue, reads);
    reads.stop();
    queue.stop();
    if (status == 0)
        std::fprintf(stderr, "stopped\n");
    return status;
}
