// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "storage/savereader.h"

#include "game/gamestate.h"
#include "game/recordkey.h"
#include "game/scores.h"
#include "storage/boundedxmlreader.h"
#include "storage/xmltext.h"

LoadedSave read_save(QIODevice *device, GameState &state)
{
    LoadedSave loaded;
    BoundedXmlReader reader(device);
    for (;;) {
        const QXmlStreamReader::TokenType type = reader.read_next();
        if (type == QXmlStreamReader::Invalid || type == QXmlStreamReader::EndDocument)
            break;
        if (type != QXmlStreamReader::StartElement)
            continue;
        // Names count wherever they stand; a later one overrides an earlier one.
        const QStringView name = reader.name();
        if (name == QLatin1String("name")) {
            state.name = reader.read_element_text();
        } else if (name == QLatin1String("location")) {
            state.location = reader.read_element_text();
        } else if (name == QLatin1String("tosend")) {
            state.tosend = to_integer(reader.read_element_text());
        } else if (name == QLatin1String("sex")) {
            state.sex = reader.read_element_text();
        } else if (name == QLatin1String("your_top")) {
            loaded.record_text = reader.read_element_text();
            state.your_top = to_integer(loaded.record_text);
        } else if (name == QLatin1String("current_top")) {
            loaded.score_text = reader.read_element_text();
            state.current_top = to_integer(loaded.score_text);
        } else if (name == QLatin1String("key")) {
            state.key = reader.read_element_text();
        } else if (name == QLatin1String("local_top")) {
            const QString text = reader.read_element_text();
            state.local_top = to_integer(text);
            loaded.local_top_text = state.local_top < 0 ? QStringLiteral("-") : text;
        } else if (name == QLatin1String("world_top")) {
            const QString text = reader.read_element_text();
            state.world_top = to_integer(text);
            loaded.world_top_text = state.world_top < 0 ? QStringLiteral("-") : text;
        } else if (name == QLatin1String("message")) {
            state.message = reader.read_element_text();
        }
    }

    if (!key_is_genuine(state.key, key_text(state.your_top, state.current_top))) {
        state.your_top = 0;
        state.current_top = 0;
        loaded.record_text = QStringLiteral("-");
        loaded.score_text = QStringLiteral("-");
        loaded.key_rejected = true;
    }
    if (state.your_top < 0)
        loaded.record_text = QStringLiteral("-");
    if (state.current_top < 0)
        loaded.score_text = QStringLiteral("-");
    return loaded;
}
