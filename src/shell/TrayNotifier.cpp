#include "shell/TrayNotifier.h"

#include "shell/TrayIcon.h"

#include <QApplication>
#include <QWidget>

namespace capturo {

namespace {

// Qt draws its balloon as a tooltip-type top-level window of this process.
QList<QWidget *> balloons()
{
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowType() == Qt::ToolTip && widget->isVisible())
            found.append(widget);
    }
    return found;
}

} // namespace

TrayNotifier::TrayNotifier(TrayIcon *tray)
    : m_tray(tray)
{
    connect(tray, &TrayIcon::messageClicked, this, &Notifier::activated);
}

bool TrayNotifier::show(const Notice &notice)
{
    if (!m_tray)
        return false;
    m_tray->showMessage(notice.title, notice.text, notice.timeoutMs);
    return true;
}

void TrayNotifier::withdraw()
{
    for (QWidget *balloon : balloons())
        balloon->hide();
}

bool TrayNotifier::showing() const
{
    return !balloons().isEmpty();
}

} // namespace capturo
