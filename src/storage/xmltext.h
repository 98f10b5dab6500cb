// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1String>
#include <QString>

// The texts of the game's XML documents, as the save file, the rating
// request and the rating reply carry them, written and read the same way by
// the game and the rating server.

// True for the characters that XML 1.0 allows in a document.
bool is_xml_char(char32_t c);

// The text without the characters XML does not allow: control characters
// other than tab, line feed and carriage return, U+FFFE, U+FFFF and unpaired
// surrogates. Everything else stays as it stands.
QString xml_chars(const QString &text);

// Which ">" an element's text escapes: the save file only the one that would
// end a CDATA section ("]]>"), the rating reply every one.
enum class EscapeGreater { after_brackets, always };

// An element's text: xml_chars with "&" and "<" escaped, and ">" as asked.
QString xml_text(const QString &text, EscapeGreater greater);

// Appends <name>text</name>, its text as xml_text writes it.
void add_element(QString &document, QLatin1String name, const QString &text, EscapeGreater greater);

// A whole number from an element's text: an optional sign straight before
// ASCII digits, white space around them (QChar::isSpace, no-break spaces too),
// within 32 bits; anything else gives 0. Qt 6's QString::toInt skips ASCII
// white space only, hence the trimming first.
int to_integer(const QString &text);
