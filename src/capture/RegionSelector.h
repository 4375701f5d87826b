#pragma once

#include <QPoint>
#include <QRect>

namespace capturo {

// A selection rectangle with create/move/resize dragging by eight handles, in integer
// logical coordinates. Shared by the capture overlay and the editor's crop box.
class RegionSelector
{
public:
    enum class Drag
    {
        None = 0,
        Creating = 1,
        Moving = 2,
        Resizing = 3
    };
    enum class Handle
    {
        None = 0,
        Inside = 1,
        TopLeft = 2,
        Top = 3,
        TopRight = 4,
        Right = 5,
        BottomRight = 6,
        Bottom = 7,
        BottomLeft = 8,
        Left = 9,
    };

    static constexpr int handleMargin = 6;
    static constexpr int clickThreshold = 4;

    RegionSelector() = default;
    explicit RegionSelector(const QRect &bounds)
        : m_bounds(bounds)
    {}

    void clear();
    void setSelection(const QRect &rect);
    [[nodiscard]] Handle hitTest(QPoint point, int margin) const;
    void press(QPoint point, int margin);
    void move(QPoint point);
    // True when the gesture was a click rather than a drag.
    bool release(QPoint point);
    void nudge(int dx, int dy, bool resize);

    [[nodiscard]] QRect selection() const { return m_selection; }
    [[nodiscard]] Drag drag() const { return m_drag; }
    [[nodiscard]] Handle handle() const { return m_handle; }
    [[nodiscard]] QRect bounds() const { return m_bounds; }
    void setBounds(const QRect &bounds) { m_bounds = bounds; }

private:
    [[nodiscard]] QRect bounded(const QRect &rect) const;
    [[nodiscard]] QRect pushedInside(QRect rect) const;

    QRect m_bounds;
    QRect m_selection;
    Drag m_drag = Drag::None;
    Handle m_handle = Handle::None;
    QPoint m_pressPos;
    QRect m_startRect;
    bool m_moved = false;
};

} // namespace capturo
