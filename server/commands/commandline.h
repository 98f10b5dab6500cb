// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Store;

// What every command exits with: 0 when it did its work, 1 when it could not,
// 2 for a wrong command line.
constexpr int failure = 1;
constexpr int usage_error = 2;

// "quiverbolt-rating COMMAND": what it does in a few words, and the function
// that runs it with its own arguments ("quiverbolt-rating COMMAND" first).
struct Command
{
    const char *name;
    const char *summary;
    int (*run)(const QStringList &arguments);
};

// Runs the command that the command line names, or answers --help,
// --version, no command or an unknown one. The exit status.
int run_command(QStringList arguments, const std::vector<Command> &commands);

// "quiverbolt-rating: " and the text, on stderr.
void print_error(const QString &text);
// The error printed; failure or usage_error.
int failed(const QString &why);
int wrong_usage(const QString &why);

// Reads a command's options, with --help and --version, which print and exit
// 0. False, the error printed, for an unknown option or a missing value, and
// for any positional argument unless the command takes some (and checks them).
bool parse_command_line(QCommandLineParser &parser, const QStringList &arguments,
                        bool takes_arguments = false);

// --database, as the commands but serve describe it.
QCommandLineOption database_option();
// The option's value, or "sqlite:" and a file in $XDG_DATA_HOME/quiverbolt/,
// the folder made if need be.
QString database_url(const QCommandLineParser &parser, const QCommandLineOption &option);
// The store, or nothing with "cannot open the database: …" printed.
std::unique_ptr<Store> open_database(const QString &url);
