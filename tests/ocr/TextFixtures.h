#pragma once

// Screen text whose words are known: rendered by Qt as a screen would show it, and the measure of
// how far a reading is from it. Shared by the recognition tests and the benchmark.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace capturo::test {

// Prose with the figures, signs and addresses that people copy off a screen.
inline const QStringList proseLines = {
    QStringLiteral("The quick brown fox jumps over the lazy dog."),
    QStringLiteral("Invoice 4711 was paid on 12 March 2024 at 09:45."),
    QStringLiteral("Please send the report to our office before Friday, June 7."),
    QStringLiteral("Sphinx of black quartz, judge my vow!"),
    QStringLiteral("Version 0.1.7 fixed 23 bugs; see the notes for details."),
    QStringLiteral("Call +1 (555) 010-2368 or write to help@example.org today."),
};

// A shell session, as a terminal shows it.
inline const QStringList terminalLines = {
    QStringLiteral("$ ls -l /home/user"),
    QStringLiteral("drwxr-xr-x 2 user user 4096 Jan 12 09:41 Documents"),
    QStringLiteral("-rw-r--r-- 1 user user  220 Feb  3 17:05 notes.txt"),
    QStringLiteral("$ grep -n error build.log | head -3"),
    QStringLiteral("117: error: expected ';' before 'return'"),
    QStringLiteral("$ echo \"$HOME\" && uname -r"),
};

struct TextLook
{
    QString family;
    double pointSize = 11;
    // Device pixels per logical pixel of the screen it is drawn for.
    double scale = 1;
    QColor ink;
    QColor ground;
};

// The lines as a window at 96 dpi would show them, with a margin of ground around them; the
// image holds device pixels and no device pixel ratio, as a capture does.
inline QImage renderText(const QStringList &lines, const TextLook &look)
{
    QFont font(look.family);
    font.setPointSizeF(look.pointSize);
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const QSize logical(width + 48, metrics.lineSpacing() * int(lines.size()) + 32);
    QImage image(logical * look.scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(look.scale);
    image.fill(look.ground);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(look.ink);
    int baseline = 16 + metrics.ascent();
    for (const QString &line : lines) {
        painter.drawText(24, baseline, line);
        baseline += metrics.lineSpacing();
    }
    painter.end();
    image.setDevicePixelRatio(1);
    return image;
}

// A screen filled edge to edge with lines of small words, as a log viewer or a terminal on a
// screen of many pixels shows them: far more text than a reading can get through quickly.
inline QImage screenFullOfText(QSize size, double points)
{
    static const QStringList words = {
        QStringLiteral("request"),  QStringLiteral("served"),  QStringLiteral("in"),
        QStringLiteral("12"),       QStringLiteral("ms"),      QStringLiteral("cache"),
        QStringLiteral("miss"),     QStringLiteral("for"),     QStringLiteral("/api/v2/items"),
        QStringLiteral("user"),     QStringLiteral("4711"),    QStringLiteral("retrying"),
        QStringLiteral("upstream"), QStringLiteral("timeout"), QStringLiteral("ok"),
        QStringLiteral("worker"),   QStringLiteral("started"), QStringLiteral("queue"),
    };
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(points);
    const QFontMetrics metrics(font);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(33, 33, 33));
    int next = 0;
    for (int baseline = metrics.ascent() + 2; baseline < size.height();
         baseline += metrics.lineSpacing()) {
        QString line;
        while (metrics.horizontalAdvance(line) < size.width() - 8) {
            line += words.at(next % words.size()) + QLatin1Char(' ');
            next += 7;
            ++next;
        }
        painter.drawText(4, baseline, line);
    }
    painter.end();
    return image;
}

// Lines with their white space collapsed and without blank lines: a reading is judged on its
// characters and line breaks, not on how many blanks it puts between words.
inline QString comparableText(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty())
            lines.append(simplified);
    }
    return lines.join(QLatin1Char('\n'));
}

// Insertions, deletions and substitutions that turn one text into the other (Levenshtein).
inline int editDistance(const QString &from, const QString &to)
{
    std::vector<int> previous(size_t(to.size()) + 1);
    std::vector<int> current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= from.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= to.size(); ++j) {
            const int substitution = previous[size_t(j) - 1] + (from[i - 1] == to[j - 1] ? 0 : 1);
            current[size_t(j)] =
                std::min({previous[size_t(j)] + 1, current[size_t(j) - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[size_t(to.size())];
}

} // namespace capturo::test
