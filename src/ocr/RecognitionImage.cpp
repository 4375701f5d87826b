#include "ocr/RecognitionImage.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace capturo {

namespace {

// Enlarging costs the recogniser about half as much time again. A region of up to a megapixel
// reads in well under a second and gains from it; a full screen takes seconds already and its
// text, read as it is, misses a fraction of a percent more characters.
constexpr qint64 maximumScaledPixels = 4'000'000;

// Grounds are judged on 4 × 4 blocks, each from the 13 × 13 blocks around it: a window larger
// than a line of text at scale 2, so that it always holds more ground than letters.
constexpr int blockSize = 4;
constexpr int windowRadius = 6;
// Below this spread of levels a window holds no marks, only ground.
constexpr int flatSpread = 32;

using Histogram = std::array<qint64, 256>;

Histogram histogramOf(const QImage &grey)
{
    Histogram histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[line[x]];
    }
    return histogram;
}

// The level that best splits the pixels into two groups (Otsu); levels at or below it are dark.
int splittingLevel(const Histogram &histogram)
{
    qint64 total = 0;
    double sum = 0;
    for (int level = 0; level < 256; ++level) {
        total += histogram[level];
        sum += double(level) * double(histogram[level]);
    }
    qint64 darkCount = 0;
    double darkSum = 0;
    double best = -1;
    int bestLevel = 127;
    for (int level = 0; level < 255; ++level) {
        darkCount += histogram[level];
        darkSum += double(level) * double(histogram[level]);
        const qint64 lightCount = total - darkCount;
        if (darkCount == 0 || lightCount == 0)
            continue;
        const double darkMean = darkSum / double(darkCount);
        const double lightMean = (sum - darkSum) / double(lightCount);
        const double spread = double(darkCount) * double(lightCount) * (darkMean - lightMean) *
                              (darkMean - lightMean);
        if (spread > best) {
            best = spread;
            bestLevel = level;
        }
    }
    return bestLevel;
}

// The median height of the connected marks (levels at or below the split), traced row by row with a
// union-find over the labels of two rows, so that a full screen needs only two rows of labels.
int medianMarkHeight(const QImage &grey, int level)
{
    const int width = grey.width();
    std::vector<int> parent;
    std::vector<int> top;
    std::vector<int> bottom;
    const auto find = [&parent](int label) {
        while (parent[label] != label) {
            parent[label] = parent[parent[label]];
            label = parent[label];
        }
        return label;
    };
    std::vector<int> above(width, -1);
    std::vector<int> here(width, -1);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (line[x] > level) {
                here[x] = -1;
                continue;
            }
            const int up = above[x] < 0 ? -1 : find(above[x]);
            const int left = x > 0 && here[x - 1] >= 0 ? find(here[x - 1]) : -1;
            int label = std::max(up, left);
            if (label < 0) {
                label = int(parent.size());
                parent.push_back(label);
                top.push_back(y);
                bottom.push_back(y);
            } else if (up >= 0 && left >= 0 && up != left) {
                label = std::min(up, left);
                const int other = std::max(up, left);
                parent[other] = label;
                top[label] = std::min(top[label], top[other]);
                bottom[label] = std::max(bottom[label], bottom[other]);
            }
            bottom[label] = y;
            here[x] = label;
        }
        std::swap(above, here);
    }

    std::vector<int> heights;
    for (int label = 0; label < int(parent.size()); ++label) {
        if (parent[label] != label)
            continue;
        const int height = bottom[label] - top[label] + 1;
        // Dots, commas and rules say nothing about the size of the letters; a mark as tall as
        // the picture is a frame or a panel, not a letter.
        if (height >= 3 && height < grey.height())
            heights.push_back(height);
    }
    if (heights.empty())
        return 0;
    const auto middle = heights.begin() + std::ptrdiff_t(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return *middle;
}

// Box-filters one statistic of the blocks over the window around each block, one axis at a time.
template<typename T, typename Combine>
void spread(std::vector<T> &values, int columns, int rows, T empty, Combine combine)
{
    std::vector<T> out(values.size());
    for (const bool across : {true, false}) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                T value = empty;
                for (int d = -windowRadius; d <= windowRadius; ++d) {
                    const int x = across ? column + d : column;
                    const int y = across ? row : row + d;
                    if (x >= 0 && y >= 0 && x < columns && y < rows)
                        value = combine(value, values[size_t(y) * size_t(columns) + size_t(x)]);
                }
                out[size_t(row) * size_t(columns) + size_t(column)] = value;
            }
        }
        values.swap(out);
    }
}

// Turns every part of the picture into dark marks on a light ground: a terminal beside an editor,
// a dark title bar over a light page. The ground is the majority of a window, so where its mean
// lies nearer the darkest level than the lightest, the ground is dark there; a window without
// marks is dark when its mean is. Returns whether anything was turned over.
bool lightenGrounds(QImage &grey)
{
    const int columns = (grey.width() + blockSize - 1) / blockSize;
    const int rows = (grey.height() + blockSize - 1) / blockSize;
    const size_t blocks = size_t(columns) * size_t(rows);
    std::vector<uchar> darkest(blocks, 255);
    std::vector<uchar> lightest(blocks, 0);
    std::vector<quint32> sum(blocks, 0);
    std::vector<quint32> count(blocks, 0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        const size_t row = size_t(y / blockSize) * size_t(columns);
        for (int x = 0; x < grey.width(); ++x) {
            const size_t block = row + size_t(x / blockSize);
            darkest[block] = std::min(darkest[block], line[x]);
            lightest[block] = std::max(lightest[block], line[x]);
            sum[block] += line[x];
            ++count[block];
        }
    }
    spread(darkest, columns, rows, uchar(255), [](uchar a, uchar b) { return std::min(a, b); });
    spread(lightest, columns, rows, uchar(0), [](uchar a, uchar b) { return std::max(a, b); });
    spread(sum, columns, rows, quint32(0), std::plus<quint32>());
    spread(count, columns, rows, quint32(0), std::plus<quint32>());

    std::vector<bool> darkGround(blocks);
    bool any = false;
    for (size_t block = 0; block < blocks; ++block) {
        const double mean = double(sum[block]) / double(count[block]);
        darkGround[block] = lightest[block] - darkest[block] < flatSpread
                                ? mean < 128
                                : mean - darkest[block] < lightest[block] - mean;
        any = any || darkGround[block];
    }
    if (!any)
        return false;
    for (int y = 0; y < grey.height(); ++y) {
        uchar *line = grey.scanLine(y);
        const size_t row = size_t(y / blockSize) * size_t(columns);
        for (int x = 0; x < grey.width(); ++x) {
            if (darkGround[row + size_t(x / blockSize)])
                line[x] = uchar(255 - line[x]);
        }
    }
    return true;
}

QImage greyOf(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    // A transparent ground would turn black and swallow dark text; a page is white under it.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque.convertToFormat(QImage::Format_Grayscale8);
}

// Parts are not cut thinner than this, so that a cut never leaves a sliver of a line.
constexpr int minimumPartSide = 64;

// Where to cut a run of lines of marks (rows or columns, with how many marks each holds): in its
// middle half, where the fewest marks are, nearest the middle. Returns the index and the share of
// the line that is marks.
std::pair<int, double> leastMarked(const std::vector<int> &marks, int lineLength)
{
    const int count = int(marks.size());
    const int middle = count / 2;
    int best = middle;
    for (int i = count / 4; i < count - count / 4; ++i) {
        if (marks[size_t(i)] < marks[size_t(best)] ||
            (marks[size_t(i)] == marks[size_t(best)] &&
             std::abs(i - middle) < std::abs(best - middle)))
            best = i;
    }
    return {best, double(marks[size_t(best)]) / double(std::max(1, lineLength))};
}

void cutInto(const QImage &grey, int level, const QRect &part, qint64 maximumPixels,
             QList<QRect> &parts)
{
    const bool canCutRows = part.height() >= 2 * minimumPartSide;
    const bool canCutColumns = part.width() >= 2 * minimumPartSide;
    if (qint64(part.width()) * part.height() <= maximumPixels || (!canCutRows && !canCutColumns)) {
        parts.append(part);
        return;
    }
    std::vector<int> rows(size_t(part.height()), 0);
    std::vector<int> columns(size_t(part.width()), 0);
    for (int y = 0; y < part.height(); ++y) {
        const uchar *line = grey.constScanLine(part.top() + y) + part.left();
        for (int x = 0; x < part.width(); ++x) {
            if (line[x] <= level) {
                ++rows[size_t(y)];
                ++columns[size_t(x)];
            }
        }
    }
    const auto [row, rowShare] = leastMarked(rows, part.width());
    const auto [column, columnShare] = leastMarked(columns, part.height());
    // Where the cut crosses fewer marks: a gutter between columns or the space between lines.
    // Where both are as clean, across the longer side, so that parts stay near square.
    const bool cutRows =
        !canCutColumns ||
        (canCutRows &&
         (rowShare < columnShare || (rowShare == columnShare && part.height() > part.width())));
    QRect first = part;
    QRect second = part;
    if (cutRows) {
        first.setBottom(part.top() + row - 1);
        second.setTop(part.top() + row);
    } else {
        first.setRight(part.left() + column - 1);
        second.setLeft(part.left() + column);
    }
    cutInto(grey, level, first, maximumPixels, parts);
    cutInto(grey, level, second, maximumPixels, parts);
}

} // namespace

QList<QRect> readingParts(const RecognitionImage &prepared, qint64 maximumPixels)
{
    QList<QRect> parts;
    if (!prepared.grey.isNull())
        cutInto(prepared.grey, prepared.markLevel, prepared.grey.rect(), maximumPixels, parts);
    return parts;
}

QImage withMargin(const QImage &grey, const QRect &part, int margin)
{
    // The ground is what most of the part's edge is, even where text touches it.
    std::array<int, 256> levels{};
    for (int x = part.left(); x <= part.right(); ++x) {
        ++levels[grey.constScanLine(part.top())[x]];
        ++levels[grey.constScanLine(part.bottom())[x]];
    }
    for (int y = part.top(); y <= part.bottom(); ++y) {
        ++levels[grey.constScanLine(y)[part.left()]];
        ++levels[grey.constScanLine(y)[part.right()]];
    }
    const auto ground = uchar(std::max_element(levels.begin(), levels.end()) - levels.begin());

    QImage framed(part.size() + QSize(2 * margin, 2 * margin), QImage::Format_Grayscale8);
    for (int y = 0; y < framed.height(); ++y)
        std::memset(framed.scanLine(y), ground, size_t(framed.width()));
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(framed.scanLine(margin + y) + margin,
                    grey.constScanLine(part.top() + y) + part.left(), size_t(part.width()));
    return framed;
}

RecognitionImage prepareForRecognition(const QImage &image)
{
    RecognitionImage prepared;
    if (image.isNull())
        return prepared;
    QImage source = image;
    source.setDevicePixelRatio(1.0);
    prepared.grey = greyOf(source);
    prepared.inverted = lightenGrounds(prepared.grey);

    // The marks are the darker side now, wherever the ground was dark.
    const int level = splittingLevel(histogramOf(prepared.grey));
    prepared.markLevel = level;
    prepared.glyphHeight = medianMarkHeight(prepared.grey, level);

    const qint64 pixels = qint64(prepared.grey.width()) * prepared.grey.height();
    if (prepared.glyphHeight > 0 && prepared.glyphHeight < smallGlyphHeight &&
        pixels * 4 <= maximumScaledPixels) {
        prepared.scale = 2;
        prepared.grey = prepared.grey.scaled(prepared.grey.size() * 2, Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
    }
    return prepared;
}

} // namespace capturo
