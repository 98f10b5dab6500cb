// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "storage/savewriter.h"

#include "game/gamestate.h"
#include "storage/xmltext.h"

#include <QSaveFile>

namespace {

// Names, messages and links go in as typed, less what XML does not allow at
// all, so that the file stays readable and the record key with it.
void add_field(QString &document, QLatin1String name, const QString &text)
{
    add_element(document, name, text, EscapeGreater::after_brackets);
}

} // namespace

QByteArray save_document(const GameState &state)
{
    QString document = QStringLiteral("<quiverbolt_data>");
    add_field(document, QLatin1String("name"), state.name);
    add_field(document, QLatin1String("location"), state.location);
    add_field(document, QLatin1String("sex"), state.sex);
    add_field(document, QLatin1String("tosend"), QString::number(state.tosend));
    add_field(document, QLatin1String("current_top"), QString::number(state.current_top));
    add_field(document, QLatin1String("your_top"), QString::number(state.your_top));
    add_field(document, QLatin1String("local_top"), QString::number(state.local_top));
    add_field(document, QLatin1String("world_top"), QString::number(state.world_top));
    add_field(document, QLatin1String("alt"), QString::number(double(state.alt), 'g', 6));
    add_field(document, QLatin1String("key"), state.key);
    add_field(document, QLatin1String("num"), QString::number(state.num));
    add_field(document, QLatin1String("platf"), QStringLiteral("1"));
    add_field(document, QLatin1String("ver"), QStringLiteral("1.1"));
    add_field(document, QLatin1String("message"), state.message);
    add_field(document, QLatin1String("hiperlink"), state.hiperlink);
    add_field(document, QLatin1String("fsize"), QString::number(state.fsize));
    add_field(document, QLatin1String("sec"), QString::number(static_cast<int>(state.sec)));
    document += QLatin1String("</quiverbolt_data>");
    return document.toUtf8();
}

QByteArray first_run_document()
{
    // The default save file, byte for byte: the letter "l" in tosend and the bare
    // "-" places are part of it, and the loader reads all three as 0.
    return QByteArrayLiteral(
        "<quiverbolt_data><name></name><location></location><sex>m</sex><tosend>l</tosend>"
        "<current_top>0</current_top><your_top>0</your_top><local_top>-</local_top>"
        "<world_top>-</world_top><alt>0</alt><key></key><num>0</num><platf>1</platf>"
        "<ver>1</ver><message></message><hiperlink></hiperlink><fsize>18</fsize><sec>0</sec>"
        "</quiverbolt_data>");
}

bool write_save_file(const QString &path, const QByteArray &document)
{
    // The new document goes to a temporary file beside the old one and replaces it
    // by a rename, so a failed or interrupted save leaves the old document whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile keeps a small document in its buffer and commits even when writing
    // the buffer out fails (a full disk), so the flush is checked here. Leaving
    // without commit discards the temporary file.
    if (file.write(document) != document.size() || !file.flush())
        return false;
    return file.commit();
}
