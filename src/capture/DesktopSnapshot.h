#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace capturo {

// The whole desktop frozen at one moment: one native-resolution image per screen with the
// screen's place in logical desktop coordinates. Cheap to copy (implicitly shared).
class DesktopSnapshot
{
public:
    struct ScreenImage
    {
        QString name;
        QRect geometry;
        double devicePixelRatio = 1.0;
        QImage image;
    };

    DesktopSnapshot() = default;
    explicit DesktopSnapshot(QList<ScreenImage> screens);

    [[nodiscard]] const QList<ScreenImage> &screens() const { return m_screens; }
    [[nodiscard]] bool isEmpty() const { return m_screens.isEmpty(); }
    [[nodiscard]] QRect bounds() const;
    [[nodiscard]] std::optional<ScreenImage> screenAt(QPoint point) const;
    [[nodiscard]] QRect screenFor(const QRect &rect) const;
    [[nodiscard]] double scaleFor(const QRect &rect) const;
    [[nodiscard]] QSize pixelSize(const QRect &rect) const;
    [[nodiscard]] QImage compose(const QRect &rect) const;
    [[nodiscard]] QColor pixelColor(QPointF point) const;

private:
    QList<ScreenImage> m_screens;
};

using ScreenImage = DesktopSnapshot::ScreenImage;

} // namespace capturo
