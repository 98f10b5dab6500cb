// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "storage/xmltext.h"

bool is_xml_char(char32_t c)
{
    if (c < 0x20)
        return c == U'\t' || c == U'\n' || c == U'\r';
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

QString xml_chars(const QString &text)
{
    QString allowed;
    allowed.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            allowed += c;
            allowed += text.at(++i);
        } else if (is_xml_char(c.unicode())) {
            allowed += c;
        }
    }
    return allowed;
}

QString xml_text(const QString &text, EscapeGreater greater)
{
    const QString allowed = xml_chars(text);
    QString out;
    out.reserve(allowed.size());
    for (const QChar c : allowed) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>' &&
                 (greater == EscapeGreater::always || out.endsWith(QLatin1String("]]"))))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

void add_element(QString &document, QLatin1String name, const QString &text, EscapeGreater greater)
{
    document += QLatin1Char('<') + name + QLatin1Char('>') + xml_text(text, greater) +
                QLatin1String("</") + name + QLatin1Char('>');
}

int to_integer(const QString &text)
{
    return text.trimmed().toInt(nullptr, 10);
}
