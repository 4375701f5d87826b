#include "capture/EmptyWindowList.h"

namespace capturo {

EmptyWindowList::EmptyWindowList(QString backendName)
    : m_backendName(std::move(backendName))
{}

QList<WindowInfo> EmptyWindowList::windows() const
{
    return {};
}

QString EmptyWindowList::backendName() const
{
    return m_backendName;
}

} // namespace capturo
