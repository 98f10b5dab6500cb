// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "support/mountnamespace.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Each flag set is probed by running "true" inside a new namespace: "-m" alone first, then "-rm",
// which also makes a user namespace mapping the current user to root. The returned prefix ends in
// "--", so the test program's path and arguments follow it unchanged.
QStringList mount_namespace_command(QString &reason)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        reason = QStringLiteral("unshare is not installed");
        return {};
    }
    for (const QString &flags : {QStringLiteral("-m"), QStringLiteral("-rm")}) {
        QProcess probe;
        probe.start(unshare, {flags, QStringLiteral("true")});
        if (probe.waitForFinished() && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return {unshare, flags, QStringLiteral("--")};
        // Holds the stderr of the latest failed probe, so the final reason reports the "-rm"
        // attempt.
        reason = QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
    }
    reason = QStringLiteral("no mount namespace can be made here: ") + reason;
    return {};
}

void run_in_child(const char *child_variable, bool private_mounts)
{
    QStringList command;
    if (private_mounts) {
        QString reason;
        command = mount_namespace_command(reason);
        if (command.isEmpty())
            QSKIP(qPrintable(reason));
    }
    // "function:tag" is QTest's command-line form for picking one data row of a test function.
    QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        test += QLatin1Char(':') + QString::fromUtf8(QTest::currentDataTag());
    // "-o -,txt" sends the child's plain-text log to stdout, which the loop below scans for SKIP
    // lines.
    command << QCoreApplication::applicationFilePath() << QStringLiteral("-o")
            << QStringLiteral("-,txt") << test;

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(child_variable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // takeFirst() yields unshare when private_mounts is set, and this test program otherwise; the
    // rest of the list becomes its arguments.
    child.start(command.takeFirst(), command);
    QVERIFY2(child.waitForFinished(120000), qPrintable(child.errorString()));
    const QString output = QString::fromLocal8Bit(child.readAll());
    // A skipping child still exits with 0, so skips can only be found in its log. The reason is
    // taken as the text after the first ')', which closes the function name and data tag on the
    // SKIP line.
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("SKIP")))
            QSKIP(qPrintable(line.section(QLatin1Char(')'), 1).trimmed()));
    }
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output));
}
