// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QStringView>
#include <QXmlStreamReader>

class QIODevice;

// Follows the raw bytes from markup to markup, so that a tag's length and its
// attributes are counted before the XML reader sees them. Inside a tag a ">"
// within a quoted attribute value does not end the tag. Comments, processing
// instructions and declarations ("<!", "<?") end at their first ">": they hold
// no attributes, and the token limit bounds them anyway.
class MarkupGuard
{
public:
    // False once the byte passes a limit: the input must end before it.
    bool accept(char c);

private:
    enum class At { Text, TagOpen, Tag, Quoted, Other };

    At at = At::Text;
    char quote = 0;
    qint64 length = 0;
    int attributes = 0;
};

// Reads a document chunk by chunk, so that no more of it is held than the
// token being read, and ends the reading like an XML error when a limit is
// passed: a document type declaration, nesting deeper than 256 elements, a tag
// beyond 4 KiB or with more than 32 attributes, a text, comment or element
// text beyond 1 MiB. So no input costs more than a few megabytes to read,
// whatever its size.
class BoundedXmlReader
{
public:
    explicit BoundedXmlReader(QIODevice *device) : device(device) {}

    // The next token; Invalid after the end of the input or the first error.
    QXmlStreamReader::TokenType read_next();
    // The text of the element just started, up to its end tag or the first error.
    QString read_element_text();
    QStringView name() const { return xml.name(); }

private:
    bool feed();

    QIODevice *device;
    QXmlStreamReader xml;
    bool input_ended = false;
    bool stopped = false;
    qint64 fed_since_token = 0;
    MarkupGuard markup;
    int depth = 0;
};
