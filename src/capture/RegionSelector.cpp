#include "capture/RegionSelector.h"

#include <algorithm>
#include <cstdlib>

namespace capturo {

void RegionSelector::clear()
{
    m_selection = QRect();
    m_drag = Drag::None;
    m_handle = Handle::None;
}

QRect RegionSelector::bounded(const QRect &rect) const
{
    return m_bounds.isEmpty() ? rect : rect.intersected(m_bounds);
}

QRect RegionSelector::pushedInside(QRect rect) const
{
    if (m_bounds.isEmpty())
        return rect;
    // The size is kept and the rectangle pushed back inside, so moving against an edge never
    // shrinks the selection.
    const int left = std::clamp(rect.left(), m_bounds.left(),
                                std::max(m_bounds.left(), m_bounds.right() - rect.width() + 1));
    const int top = std::clamp(rect.top(), m_bounds.top(),
                               std::max(m_bounds.top(), m_bounds.bottom() - rect.height() + 1));
    rect.moveTopLeft(QPoint(left, top));
    return rect.intersected(m_bounds);
}

void RegionSelector::setSelection(const QRect &rect)
{
    m_selection = bounded(rect.normalized());
}

RegionSelector::Handle RegionSelector::hitTest(QPoint p, int margin) const
{
    if (m_selection.isEmpty())
        return Handle::None;
    const int l = m_selection.left();
    const int t = m_selection.top();
    const int r = m_selection.right() + 1;
    const int b = m_selection.bottom() + 1;
    const bool nearLeft = std::abs(p.x() - l) <= margin;
    const bool nearRight = std::abs(p.x() - r) <= margin;
    const bool nearTop = std::abs(p.y() - t) <= margin;
    const bool nearBottom = std::abs(p.y() - b) <= margin;
    const bool withinX = l - margin <= p.x() && p.x() <= r + margin;
    const bool withinY = t - margin <= p.y() && p.y() <= b + margin;
    if (nearTop && nearLeft)
        return Handle::TopLeft;
    if (nearTop && nearRight)
        return Handle::TopRight;
    if (nearBottom && nearRight)
        return Handle::BottomRight;
    if (nearBottom && nearLeft)
        return Handle::BottomLeft;
    if (nearTop && withinX)
        return Handle::Top;
    if (nearBottom && withinX)
        return Handle::Bottom;
    if (nearLeft && withinY)
        return Handle::Left;
    if (nearRight && withinY)
        return Handle::Right;
    if (m_selection.contains(p))
        return Handle::Inside;
    return Handle::None;
}

void RegionSelector::press(QPoint point, int margin)
{
    m_startRect = m_selection;
    m_pressPos = point;
    m_moved = false;
    m_handle = hitTest(point, margin);
    if (m_handle == Handle::None)
        m_drag = Drag::Creating;
    else if (m_handle == Handle::Inside)
        m_drag = Drag::Moving;
    else
        m_drag = Drag::Resizing;
}

void RegionSelector::move(QPoint p)
{
    if (m_drag == Drag::None)
        return;
    if (!m_moved) {
        if ((p - m_pressPos).manhattanLength() < clickThreshold)
            return;
        m_moved = true;
    }

    switch (m_drag) {
    case Drag::None:
        return;
    case Drag::Creating:
        m_selection = bounded(
            QRect(QPoint(std::min(m_pressPos.x(), p.x()), std::min(m_pressPos.y(), p.y())),
                  QPoint(std::max(m_pressPos.x(), p.x()), std::max(m_pressPos.y(), p.y()))));
        return;
    case Drag::Moving:
        m_selection = pushedInside(m_startRect.translated(p - m_pressPos));
        return;
    case Drag::Resizing:
        break;
    }

    int left = m_startRect.left();
    int top = m_startRect.top();
    int right = m_startRect.right() + 1;
    int bottom = m_startRect.bottom() + 1;
    const int dx = p.x() - m_pressPos.x();
    const int dy = p.y() - m_pressPos.y();
    switch (m_handle) {
    case Handle::TopLeft:
        top += dy;
        left += dx;
        break;
    case Handle::Top:
        top += dy;
        break;
    case Handle::TopRight:
        right += dx;
        top += dy;
        break;
    case Handle::Right:
        right += dx;
        break;
    case Handle::BottomRight:
        right += dx;
        bottom += dy;
        break;
    case Handle::Bottom:
        bottom += dy;
        break;
    case Handle::BottomLeft:
        bottom += dy;
        left += dx;
        break;
    case Handle::Left:
        left += dx;
        break;
    case Handle::None:
    case Handle::Inside:
        break;
    }
    if (left == right || top == bottom) {
        m_selection = QRect();
        return;
    }
    // Dragging an edge past its opposite flips the rectangle instead of inverting it.
    const int x1 = std::min(left, right);
    const int x2 = std::max(left, right);
    const int y1 = std::min(top, bottom);
    const int y2 = std::max(top, bottom);
    m_selection = bounded(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
}

bool RegionSelector::release(QPoint point)
{
    if (m_drag == Drag::None)
        return false;
    move(point);
    const bool click = !m_moved;
    if (click && m_drag == Drag::Creating)
        m_selection = m_startRect;
    m_drag = Drag::None;
    m_handle = Handle::None;
    return click;
}

void RegionSelector::nudge(int dx, int dy, bool resize)
{
    if (m_selection.isEmpty())
        return;
    if (resize) {
        m_selection.setWidth(std::max(1, m_selection.width() + dx));
        m_selection.setHeight(std::max(1, m_selection.height() + dy));
        m_selection = bounded(m_selection);
    } else {
        m_selection = pushedInside(m_selection.translated(dx, dy));
    }
}

} // namespace capturo
