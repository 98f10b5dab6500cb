// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "support/runprogram.h"

#include "constants.h"

#include <QProcess>
#include <QTest>
#include <QUrl>

Run run(const QString &program, const QStringList &arguments, int timeout_ms,
        const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        return {-1, process.readAll() + "\n(timed out)"};
    }
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, process.readAll()};
}

bool start_game_rating_server(QProcess &server, const QString &program, const QString &database,
                              QByteArray *log, int timeout_ms)
{
    const QUrl address(QString::fromLatin1(quiverbolt::rating_url));
    server.start(program, {QStringLiteral("serve"), QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:%1").arg(address.port()),
                           QStringLiteral("--database"), QStringLiteral("sqlite:") + database});
    if (!server.waitForStarted()) {
        *log += server.errorString().toUtf8();
        return false;
    }
    QObject::connect(&server, &QProcess::readyReadStandardError, &server,
                     [&server, log] { *log += server.readAllStandardError(); });
    const auto listening = [&] {
        return log->contains("listening on") && server.state() == QProcess::Running;
    };
    return QTest::qWaitFor([&] { return listening() || server.state() != QProcess::Running; },
                           timeout_ms) &&
           listening();
}
