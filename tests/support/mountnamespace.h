// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The way into a private mount namespace: plain for root, with a user namespace
// that maps us to root otherwise. Empty, with the reason, when neither works.
QStringList mount_namespace_command(QString &reason);

// Runs the current test function, on its current data row, again in a child
// process of this test program with the environment variable named by
// child_variable set, so that the function knows to do its work there:
// inside a private mount namespace when private_mounts, where its mounts are
// seen by nobody else and go with it. Fails with the child's output when the
// child fails, skips with its reason when it skips.
void run_in_child(const char *child_variable, bool private_mounts = true);
