// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "support/databasefile.h"

#include "support/testdatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

// Each instance registers its own connection under a fresh UUID name, so several DatabaseFile
// objects can be open at the same time without sharing one.
DatabaseFile::DatabaseFile(const QString &path) : connection(QUuid::createUuid().toString())
{
    const QString postgresql_database = postgresql_database_name(path);
    // A non-empty name selects PostgreSQL; otherwise the path is opened as an SQLite file.
    if (!postgresql_database.isEmpty()) {
        // The PostgreSQL database that the server got for this path.
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setDatabaseName(postgresql_database);
        db.setHostName(postgresql_socket_folder());
        db.setUserName(QStringLiteral("quiverbolt"));
        db.open();
        return;
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // Opening read-only keeps this look from changing the server's file. The busy timeout waits up
    // to 5000 ms for a lock the server holds, rather than failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    db.open();
}

DatabaseFile::~DatabaseFile()
{
    db.close();
    // The handle is dropped before removeDatabase, since Qt warns and keeps the connection while a
    // QSqlDatabase still uses it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

QVariantList DatabaseFile::row(const QString &sql, const QVariantList &values)
{
    // value(0) gives an empty list when there is no row.
    return rows(sql, values).value(0);
}

QList<QVariantList> DatabaseFile::rows(const QString &sql, const QVariantList &values)
{
    QList<QVariantList> result;
    QSqlQuery query(db);
    query.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    // A failed prepare or exec gives an empty list, the same as a query with no rows.
    if (!query.exec())
        return result;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        result << row;
    }
    return result;
}
