// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "support/screenreading.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTransform>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int reader_timeout_ms = 30000;
// How far a colour may stray and still be the keyboard's background.
constexpr int background_tolerance = 6;
// How far a label's pixels lie from their key's colour.
constexpr int label_contrast = 60;
// The most pixels of a row that a pointer resting in a corner covers.
constexpr int resting_pointer = 4;

int difference(QRgb a, QRgb b)
{
    return std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                     qAbs(qBlue(a) - qBlue(b))});
}

// tesseract's output for an image, in the given page segmentation mode and
// output format ("tsv", "makebox"); empty when it failed.
QByteArray read_image(const QImage &image, int mode, const QString &format,
                      const QStringList &options = {})
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read.png"));
    if (!dir.isValid() || !image.save(path))
        return {};
    QProcess tesseract;
    tesseract.setProcessChannelMode(QProcess::SeparateChannels);
    // One thread: the machine's other work goes on meanwhile.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(env);
    tesseract.start(QStringLiteral("tesseract"),
                    QStringList{path, QStringLiteral("stdout"), QStringLiteral("--psm"),
                                QString::number(mode)} +
                        options + QStringList{format});
    if (!tesseract.waitForFinished(reader_timeout_ms) || tesseract.exitCode() != 0)
        return {};
    return tesseract.readAllStandardOutput();
}

// Where a mask's set pixels are.
QRect set_area(const QImage &mask)
{
    QRect area;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.pixelIndex(x, y))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// The number of separate blots of set pixels in a mask (8-connected): one
// for a stroke, two for a stroke with a dot.
int blots(const QImage &mask)
{
    QImage seen(mask.size(), QImage::Format_Mono);
    seen.fill(0);
    int count = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            if (!mask.pixelIndex(x, y) || seen.pixelIndex(x, y))
                continue;
            ++count;
            QList<QPoint> todo = {QPoint(x, y)};
            seen.setPixel(x, y, 1);
            while (!todo.isEmpty()) {
                const QPoint p = todo.takeLast();
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint q = p + QPoint(dx, dy);
                        if (mask.rect().contains(q) && mask.pixelIndex(q.x(), q.y()) &&
                            !seen.pixelIndex(q.x(), q.y())) {
                            seen.setPixel(q.x(), q.y(), 1);
                            todo << q;
                        }
                    }
                }
            }
        }
    }
    return count;
}

// The words of tesseract's TSV output and where they are.
QList<ScreenWord> words_in(const QByteArray &table)
{
    QList<ScreenWord> words;
    for (const QByteArray &line : table.split('\n')) {
        // level page block paragraph line word left top width height conf text
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 12 || fields.at(0) != "5" || fields.at(11).trimmed().isEmpty())
            continue;
        words.append({QRect(fields.at(6).toInt(), fields.at(7).toInt(), fields.at(8).toInt(),
                            fields.at(9).toInt()),
                      QString::fromUtf8(fields.at(11).trimmed())});
    }
    return words;
}

// A label read three times over: the label, when the three agree; else
// the letter read most often.
QString thrice_read(const QString &text)
{
    const int third = int(text.size()) / 3;
    if (third > 0 && text.size() == 3 * third && text == text.left(third).repeated(3))
        return text.left(third);
    QString best;
    int most = 0;
    for (const QChar c : text) {
        const int count = int(text.count(c, Qt::CaseInsensitive));
        if (count > most) {
            most = count;
            best = QString(c.toLower());
        }
    }
    return most >= 2 ? best : text;
}

// What the keys of the letters' view are read as: a letter's shape is
// then never taken for a digit's.
const QString letters_only = QStringLiteral(
    "tessedit_char_whitelist=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

} // namespace

QString missing_reader()
{
    return QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty()
               ? QStringLiteral("tesseract")
               : QString();
}

namespace {

// The keys of the keyboard at the bottom of shot; lowest_top, where there
// are rows of anything at the bottom, the top of the lowest.
QList<ScreenKey> keys_at_bottom(const QImage &shot, QString *error, int *lowest_top)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QList<ScreenKey>();
    };
    if (shot.isNull())
        return fail(QStringLiteral("no screenshot"));
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    // The keyboard spans the screen's width from its bottom edge; its
    // corners are its plain background, which also runs between the keys.
    const QRgb background = image.pixel(0, height - 1);
    const auto plain = [&](int x, int y) {
        return difference(image.pixel(x, y), background) <= background_tolerance;
    };
    // The keyboard's left edge is its background all the way up; at the
    // right, a pointer resting in the corner may show a few pixels.
    const auto in_panel = [&](int y) { return plain(0, y); };
    const auto gap_row = [&](int y) {
        int other = 0;
        for (int x = 0; x < width; ++x)
            other += !plain(x, y);
        return other <= resting_pointer;
    };

    // The rows of keys, from the bottom up, as bands between plain rows.
    QList<QPair<int, int>> bands;
    int y = height - 1;
    while (y >= 0 && in_panel(y)) {
        while (y >= 0 && in_panel(y) && gap_row(y))
            --y;
        const int bottom = y;
        while (y >= 0 && in_panel(y) && !gap_row(y))
            --y;
        if (y < 0 || !in_panel(y))
            break; // the band runs into what is above the keyboard
        const int band = bottom - y;
        // Far thinner than any key: the shell's home bar handle under the
        // keyboard, passed over.
        if (bands.isEmpty() && band < height / 50)
            continue;
        // Every row of keys is about as tall as the bottom one.
        if (!bands.isEmpty()) {
            const int first = bands.first().second - bands.first().first + 1;
            if (band < first * 2 / 3 || band > first * 3 / 2)
                break;
        }
        bands.append({y + 1, bottom});
    }
    if (bands.isEmpty())
        return fail(QStringLiteral("no keyboard at the bottom of the screen"));
    *lowest_top = bands.first().first;

    QList<ScreenKey> keys;
    QList<QImage> all_masks; // each key's label, as set pixels
    for (const auto &band : std::as_const(bands)) {
        const int top = band.first;
        const int bottom = band.second;
        const int band_height = bottom - top + 1;
        const auto gap_column = [&](int x) {
            for (int row = top; row <= bottom; ++row) {
                if (!plain(x, row))
                    return false;
            }
            return true;
        };
        // The keys of the row, as runs of columns between plain ones, and
        // their labels as black on white, where tesseract reads best.
        QList<ScreenKey> row_keys;
        QList<QImage> masks;
        QList<QPair<QRect, QRgb>> faces;
        int x = 0;
        while (x < width) {
            while (x < width && gap_column(x))
                ++x;
            const int left = x;
            while (x < width && !gap_column(x))
                ++x;
            if (x - left < band_height / 3)
                continue;
            const QRect area(left, top, x - left, band_height);
            faces.append({area, image.pixel(area.center().x(), top + 2)});
        }
        // A row of keys has a few of them; above the keyboard's top row
        // may lie a shell's own dark panel with its search field.
        if (faces.size() < 3)
            break;
        for (const auto &[area, face] : std::as_const(faces)) {
            const int inset = std::max(3, band_height / 10);
            const QRect inner = area.adjusted(inset, inset, -inset, -inset);
            QImage mask(area.size(), QImage::Format_Mono);
            mask.fill(0);
            for (int my = inner.top(); my <= inner.bottom(); ++my) {
                for (int mx = inner.left(); mx <= inner.right(); ++mx) {
                    if (difference(image.pixel(mx, my), face) > label_contrast)
                        mask.setPixel(mx - area.left(), my - top, 1);
                }
            }
            row_keys.append({area, QString()});
            masks.append(mask);
        }
        all_masks += masks;
        keys += row_keys;
    }

    // The letters' keys are all of one width, the most common; the others
    // (shift, the space bar, the view's switches) show symbols or words.
    QMap<int, int> widths;
    for (const ScreenKey &key : std::as_const(keys))
        ++widths[key.area.width()];
    int letter_width = 0;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        if (it.value() > widths.value(letter_width))
            letter_width = it.key();
    }
    const auto letter_key = [&](const ScreenKey &key) {
        return qAbs(key.area.width() - letter_width) <= 2;
    };

    // Each letter on a line of its own, three times over, black on white:
    // tesseract reads a letter far better among others than alone, and
    // places lines well where it places letters only roughly.
    int line_height = 0;
    int line_width = 0;
    for (const QImage &mask : std::as_const(all_masks)) {
        line_height = std::max(line_height, mask.height());
        line_width = std::max(line_width, 4 * mask.width());
    }
    const int pitch = line_height + line_height / 2;
    // Where each key's label is, and which keys are letters'.
    QList<QRect> glyphs; // within each key's mask; null for keys not read
    for (int i = 0; i < all_masks.size(); ++i) {
        const QImage &mask = all_masks.at(i);
        QRect glyph;
        for (int my = 0; my < mask.height(); ++my) {
            for (int mx = 0; mx < mask.width(); ++mx) {
                if (mask.pixelIndex(mx, my))
                    glyph |= QRect(mx, my, 1, 1);
            }
        }
        glyphs << (letter_key(keys.at(i)) ? glyph : QRect());
    }
    // How far apart the copies stand sways what tesseract reads: each
    // label is read at a few spacings, and the reading most of them agree on wins.
    std::vector<QStringList> votes(all_masks.size());
    for (const int spacing : {line_height * 15 / 100, line_height / 4, line_height * 35 / 100}) {
        QImage labels(line_width + 2 * line_height, pitch * int(all_masks.size()) + line_height,
                      QImage::Format_Mono);
        labels.setColor(0, qRgb(255, 255, 255));
        labels.setColor(1, qRgb(0, 0, 0));
        labels.fill(0);
        std::vector<int> lines(all_masks.size(), -1); // each key's line; -1 for none
        int line = 0;
        for (int i = 0; i < all_masks.size(); ++i) {
            const QRect &glyph = glyphs.at(i);
            if (glyph.isNull())
                continue;
            for (int copy = 0; copy < 3; ++copy) {
                for (int my = glyph.top(); my <= glyph.bottom(); ++my) {
                    for (int mx = glyph.left(); mx <= glyph.right(); ++mx) {
                        if (all_masks.at(i).pixelIndex(mx, my))
                            labels.setPixel(line_height +
                                                copy * (glyph.width() + std::max(2, spacing)) +
                                                mx - glyph.left(),
                                            line_height / 2 + line * pitch + my, 1);
                    }
                }
            }
            lines[i] = line++;
        }
        std::vector<QString> read(line);
        for (const ScreenWord &word : words_in(read_image(
                 labels, 6, QStringLiteral("tsv"), {QStringLiteral("-c"), letters_only}))) {
            const int at = (word.area.center().y() - line_height / 2) / pitch;
            if (at >= 0 && at < int(read.size()))
                read[at] += word.text;
        }
        for (int i = 0; i < all_masks.size(); ++i) {
            if (lines.at(i) >= 0)
                votes[i] << thrice_read(read.at(lines.at(i))).toLower();
        }
    }
    for (int i = 0; i < keys.size(); ++i) {
        int most = 0;
        for (const QString &vote : votes.at(i)) {
            const int count = int(votes.at(i).count(vote));
            if (count > most) {
                most = count;
                keys[i].label = vote;
            }
        }
        // A lone upright stroke reads as a bar or a capital I, or as
        // anything on a wide key: with a dot above it, it is an i, without
        // one an l.
        static const QStringList strokes = {QStringLiteral("|"), QStringLiteral("I"),
                                            QStringLiteral("l"), QStringLiteral("i")};
        const QRect drawn = set_area(all_masks.at(i));
        const bool stroke = !drawn.isEmpty() && drawn.width() * 5 < drawn.height();
        if (stroke || strokes.contains(keys.at(i).label, Qt::CaseInsensitive))
            keys[i].label = blots(all_masks.at(i)) == 2 ? QStringLiteral("i") : QStringLiteral("l");
    }
    if (keys.isEmpty())
        return fail(QStringLiteral("no keys of a letter's width on the keyboard"));
    return keys;
}

} // namespace

QList<ScreenKey> keyboard_keys(const QImage &shot, QString *error)
{
    // The shell may draw its home bar under the keyboard, on the keyboard's
    // background: where the lowest row holds no letters' keys, the keys are
    // looked for above it.
    QImage rest = shot;
    for (int row = 0; row < 3; ++row) {
        int lowest_top = 0;
        const QList<ScreenKey> keys = keys_at_bottom(rest, error, &lowest_top);
        if (!keys.isEmpty() || lowest_top <= 0)
            return keys;
        rest = rest.copy(0, 0, rest.width(), lowest_top);
    }
    return {};
}

QList<ScreenWord> screen_words(const QImage &shot)
{
    QImage grey = shot.convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += line[x];
    }
    const bool dark = grey.width() * grey.height() > 0 &&
                      sum / (qint64(grey.width()) * grey.height()) < 128;
    // tesseract reads black text on white best: on a dark screen the text
    // is what is lighter than its dark panels, on a light one what is
    // darker than its light ones.
    for (int y = 0; y < grey.height(); ++y) {
        uchar *line = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            const bool text = dark ? line[x] > 90 : line[x] < 165;
            line[x] = text ? 0 : 255;
        }
    }
    return words_in(read_image(grey, 11, QStringLiteral("tsv")));
}

QList<Reading> read_words(const QImage &shot, const QStringList &words, const QList<int> &turns)
{
    const QRgb white = qRgb(255, 255, 255);
    QList<Reading> readings;
    for (int i = 0; i < words.size(); ++i)
        readings.append(Reading());
    for (const int turn : turns) {
        // The text of a window turned clockwise reads upright on the
        // screenshot turned back.
        const QImage upright = turn ? shot.transformed(QTransform().rotate(-turn)) : shot;
        const auto to_shot = [&](const QPoint &p) {
            return turn ? QPoint(shot.width() - 1 - p.y(), p.x()) : p;
        };
        const QList<ScreenWord> seen = screen_words(upright);
        bool all = true;
        for (int i = 0; i < words.size(); ++i) {
            Reading &reading = readings[i];
            for (const ScreenWord &found : seen) {
                if (reading.found || found.text.compare(words.at(i), Qt::CaseInsensitive) != 0)
                    continue;
                reading.found = true;
                reading.turn = turn;
                reading.box =
                    QRect(to_shot(found.area.topLeft()), to_shot(found.area.bottomRight()))
                        .normalized();
                const int y = found.area.center().y();
                for (int x = found.area.right() + 1; x < upright.width() - 8; ++x) {
                    // Well inside the field: past its border by a few pixels.
                    if (upright.pixel(x, y) == white && upright.pixel(x + 8, y) == white) {
                        reading.field = to_shot(QPoint(x + 8, y));
                        break;
                    }
                }
            }
            all = all && reading.found;
        }
        if (all)
            break;
    }
    return readings;
}

Reading read_word(const QImage &shot, const QString &word, const QList<int> &turns)
{
    return read_words(shot, {word}, turns).first();
}

bool field_reads(const QImage &shot, const Reading &caption, const QString &text)
{
    if (!caption.found || caption.field.isNull() || caption.turn != 0)
        return false;
    // The field's frame ends 8 pixels before the point found inside it.
    const int inside = caption.field.x() - 8 + 2;
    const QRect line(inside, caption.box.top() - caption.box.height() / 2, shot.width() - inside,
                     caption.box.height() * 2);
    const QList<Reading> read =
        read_words(shot.copy(line), text.split(QLatin1Char(' '), Qt::SkipEmptyParts), {0});
    return std::all_of(read.cbegin(), read.cend(), [](const Reading &word) { return word.found; });
}

bool tap_keys(const QList<ScreenKey> &keys, const QString &text,
              const std::function<bool(const QPoint &)> &tap, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The space bar: the widest key, with no label.
    const ScreenKey *space = nullptr;
    for (const ScreenKey &key : keys) {
        if (key.label.isEmpty() && (!space || key.area.width() > space->area.width()))
            space = &key;
    }
    for (const QChar c : text) {
        const ScreenKey *hit = nullptr;
        if (c == QLatin1Char(' ')) {
            hit = space;
        } else {
            for (const ScreenKey &key : keys) {
                // No letter shares the space bar's row: a symbol there (the
                // layouts' globe) may read as one.
                const bool space_row = space && key.area.center().y() >= space->area.top() &&
                                       key.area.center().y() <= space->area.bottom();
                if (!space_row && key.label.compare(QString(c), Qt::CaseInsensitive) == 0) {
                    hit = &key;
                    break;
                }
            }
        }
        if (!hit) {
            QStringList labels;
            for (const ScreenKey &key : keys)
                labels << key.label;
            return fail(QStringLiteral("no key for \"%1\" among: %2").arg(c).arg(labels.join(' ')));
        }
        if (!tap(hit->area.center()))
            return fail(QStringLiteral("the tap on \"%1\" failed").arg(c));
    }
    return true;
}
