// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "storage/boundedxmlreader.h"

#include <QIODevice>

namespace {

// Limits on reading. The game never writes anything near them (names come from a
// line edit, messages from replies of at most 64 KiB); they keep a damaged or
// hostile file from costing more than a few megabytes or a moment, whatever its size.
constexpr qint64 read_chunk_bytes = 64 * 1024;
// Input that yields no token: one text, comment or tag this long ends the reading.
constexpr qint64 token_byte_limit = 1024 * 1024;
// From a "<" to its ">", quoted attribute values included. A longer tag could
// carry so many attributes that the XML reader, which compares each with all
// the others, would seem to hang.
constexpr qint64 markup_byte_limit = 4096;
// Attributes of one tag; the game writes none.
constexpr int attribute_limit = 32;
// The text gathered for one element.
constexpr int element_text_limit = 1024 * 1024;
constexpr int nesting_limit = 256;

} // namespace

bool MarkupGuard::accept(char c)
{
    switch (at) {
    case At::Text:
        if (c == '<') {
            at = At::TagOpen;
            length = 0;
            attributes = 0;
        }
        return true;
    case At::TagOpen:
        at = (c == '!' || c == '?') ? At::Other : At::Tag;
        if (c == '>')
            at = At::Text;
        break;
    case At::Tag:
        if (c == '>') {
            at = At::Text;
        } else if (c == '"' || c == '\'') {
            at = At::Quoted;
            quote = c;
            if (++attributes > attribute_limit)
                return false;
        }
        break;
    case At::Quoted:
        if (c == quote)
            at = At::Tag;
        break;
    case At::Other:
        if (c == '>')
            at = At::Text;
        break;
    }
    return ++length <= markup_byte_limit;
}

bool BoundedXmlReader::feed()
{
    if (input_ended || fed_since_token > token_byte_limit)
        return false;
    QByteArray chunk = device->read(read_chunk_bytes);
    if (chunk.isEmpty()) {
        input_ended = true;
        return false;
    }
    for (int i = 0; i < chunk.size(); ++i) {
        if (!markup.accept(chunk.at(i))) {
            chunk.truncate(i);
            input_ended = true;
            break;
        }
    }
    fed_since_token += chunk.size();
    xml.addData(chunk);
    return true;
}

QXmlStreamReader::TokenType BoundedXmlReader::read_next()
{
    while (!stopped) {
        const QXmlStreamReader::TokenType type = xml.readNext();
        if (type == QXmlStreamReader::Invalid) {
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed())
                continue;
            break;
        }
        fed_since_token = 0;
        if (type == QXmlStreamReader::DTD) {
            // The game never writes one, and its entities could turn a few bytes
            // of file into megabytes of text.
            break;
        }
        if (type == QXmlStreamReader::StartElement && ++depth > nesting_limit)
            break;
        if (type == QXmlStreamReader::EndElement)
            --depth;
        return type;
    }
    stopped = true;
    return QXmlStreamReader::Invalid;
}

QString BoundedXmlReader::read_element_text()
{
    QString text;
    for (;;) {
        switch (read_next()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += xml.text();
            if (text.size() > element_text_limit) {
                stopped = true;
                return text;
            }
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::EndElement:
            return text;
        default:
            // An element where text belongs is an error like any other.
            stopped = true;
            return text;
        }
    }
}
