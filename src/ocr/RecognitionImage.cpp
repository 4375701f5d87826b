#include "ocr/RecognitionImage.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <vector>

namespace capturo {

namespace {

// Scaling up stops where the grey copy alone would pass this many pixels (two 4K screens side by
// side reach it); beyond it the recogniser's own buffers would take hundreds of megabytes.
constexpr qint64 maximumScaledPixels = 36'000'000;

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

// The median height of the connected marks of one side of the split, traced row by row with a
// union-find over the labels of two rows, so that a full screen needs only two rows of labels.
int medianMarkHeight(const QImage &grey, int level, bool marksAreLight)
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
            const bool mark = marksAreLight ? line[x] > level : line[x] <= level;
            if (!mark) {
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

} // namespace

RecognitionImage prepareForRecognition(const QImage &image)
{
    RecognitionImage prepared;
    if (image.isNull())
        return prepared;
    QImage source = image;
    source.setDevicePixelRatio(1.0);
    prepared.grey = greyOf(source);

    const Histogram histogram = histogramOf(prepared.grey);
    const int level = splittingLevel(histogram);
    qint64 dark = 0;
    qint64 total = 0;
    for (int i = 0; i < 256; ++i) {
        total += histogram[i];
        if (i <= level)
            dark += histogram[i];
    }
    // Text covers less of a screen than its ground does, whichever colour the ground has.
    prepared.inverted = dark * 2 > total;
    prepared.glyphHeight = medianMarkHeight(prepared.grey, level, prepared.inverted);

    const qint64 pixels = qint64(prepared.grey.width()) * prepared.grey.height();
    if (prepared.glyphHeight > 0 && prepared.glyphHeight < smallGlyphHeight &&
        pixels * 4 <= maximumScaledPixels) {
        prepared.scale = 2;
        prepared.grey = prepared.grey.scaled(prepared.grey.size() * 2, Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
    }
    if (prepared.inverted)
        prepared.grey.invertPixels();
    return prepared;
}

} // namespace capturo
