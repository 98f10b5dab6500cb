// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "routes/metrics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The shortest text that reads back as the same double: "0.0025", not
// "0.0025000000000000001".
std::string number(double value)
{
    char text[32];
    // This tries precisions from 1 upward and returns the first text that reads back exactly and
    // has no exponent. For 0.0025, precision 1 gives a one-digit text that reads back differently,
    // and precision 2 gives "0.0025".
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value && !std::strchr(text, 'e'))
            return text;
    }
    // No precision up to 17 avoided an exponent (for example 1e20), so this falls back to the full
    // 17-digit %g form, which may carry one.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

std::string prometheus_label(const std::string &value)
{
    std::string out = "\"";
    // Backslash, double quote and newline are escaped as Prometheus label values require, and the
    // result is wrapped in quotes. For example, a"b becomes "a\"b".
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + '"';
}

void Metrics::count_request(const std::string &path, unsigned status)
{
    // The mutex guards every counter shared with exposition, which reads them under the same lock.
    std::lock_guard<std::mutex> lock(mutex);
    ++requests[{path, status}];
}

void Metrics::observe_submission(std::chrono::steady_clock::duration latency)
{
    const double seconds = std::chrono::duration<double>(latency).count();
    std::lock_guard<std::mutex> lock(mutex);
    // The histogram is cumulative: each bucket counts observations at or below its bound. With
    // bounds 0.01, 0.1 and 1, an observation of 0.05 s adds to the 0.1 and 1 buckets.
    for (std::size_t i = 0; i < latency_buckets.size(); ++i) {
        if (seconds <= latency_buckets[i])
            ++latency_counts[i];
    }
    ++latency_count;
    latency_sum += seconds;
}

void Metrics::count_database_error(const std::string &operation)
{
    std::lock_guard<std::mutex> lock(mutex);
    ++database_errors[operation];
}

Responder Metrics::counting(std::string label, bool submission, Responder respond)
{
    // Timing starts when the responder is wrapped, not when it is called. The lambda captures
    // this, so the Metrics object must outlive every wrapped responder.
    const auto started = std::chrono::steady_clock::now();
    return [this, label = std::move(label), submission, started,
            respond = std::move(respond)](Response response) {
        // The count goes under the given label, not the request's own path, together with the
        // status of the actual reply.
        count_request(label, response.result_int());
        if (submission)
            observe_submission(std::chrono::steady_clock::now() - started);
        respond(std::move(response));
    };
}

std::string Metrics::exposition(const std::optional<PlayerCounts> &players) const
{
    // The whole text is built under one lock, so all the series come from a single consistent
    // moment.
    std::lock_guard<std::mutex> lock(mutex);
    std::string out;
    out += "# HELP quiverbolt_http_requests_total Requests answered, by path and status.\n"
           "# TYPE quiverbolt_http_requests_total counter\n";
    for (const auto &entry : requests) {
        out += "quiverbolt_http_requests_total{path=" + prometheus_label(entry.first.first) +
               ",status=\"" + std::to_string(entry.first.second) + "\"} " +
               std::to_string(entry.second) + "\n";
    }
    out += "# HELP quiverbolt_submission_duration_seconds Time from a submission's arrival "
           "to its reply, stored or not.\n"
           "# TYPE quiverbolt_submission_duration_seconds histogram\n";
    for (std::size_t i = 0; i < latency_buckets.size(); ++i) {
        out += "quiverbolt_submission_duration_seconds_bucket{le=\"" + number(latency_buckets[i]) +
               "\"} " + std::to_string(latency_counts[i]) + "\n";
    }
    // The +Inf bucket equals the total count, since every observation is at or below infinity.
    out += "quiverbolt_submission_duration_seconds_bucket{le=\"+Inf\"} " +
           std::to_string(latency_count) + "\n";
    out += "quiverbolt_submission_duration_seconds_sum " + number(latency_sum) + "\n";
    out += "quiverbolt_submission_duration_seconds_count " + std::to_string(latency_count) + "\n";
    // The players gauge is written only when counts are supplied.
    if (players) {
        out += "# HELP quiverbolt_players Players in each rating.\n"
               "# TYPE quiverbolt_players gauge\n"
               "quiverbolt_players{rating=\"m\"} " +
               std::to_string(players->men) +
               "\n"
               "quiverbolt_players{rating=\"w\"} " +
               std::to_string(players->women) + "\n";
    }
    out += "# HELP quiverbolt_database_errors_total Database operations that failed.\n"
           "# TYPE quiverbolt_database_errors_total counter\n";
    for (const auto &entry : database_errors) {
        out += "quiverbolt_database_errors_total{operation=" + prometheus_label(entry.first) +
               "} " + std::to_string(entry.second) + "\n";
    }
    return out;
}
