// Dialogs the controller shows when the desktop gets in the way of a capture.
#include "app/Application.h"

#include "core/LogCategories.h"
#include "core/PlatformInfo.h"
#include "core/ProductConstants.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace capturo {

void Application::showScreenshotPermissionDialog()
{
    if (m_permissionDialog) {
        m_permissionDialog->raise();
        m_permissionDialog->activateWindow();
        return;
    }
    const QString command =
        packagingKind() == PackagingKind::Flatpak
            ? QStringLiteral("flatpak permission-set screenshot screenshot %1 yes")
                  .arg(QLatin1String(product::applicationId))
            : QStringLiteral(
                  "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
                  "--object-path /org/freedesktop/impl/portal/PermissionStore --method "
                  "org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true "
                  "screenshot '' \"['yes']\"");

    auto *box = new QMessageBox(QMessageBox::Information, tr("Allow Screenshots"),
                                tr("Your desktop isn't allowing Capturo to take screenshots."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setInformativeText(
        tr("When your desktop asked whether Capturo may take screenshots, the answer was no "
           "(closing that question counts as no). It remembers the answer, so it now refuses "
           "without asking.") +
        QStringLiteral("\n\n") +
        tr("To allow it, run this in a terminal, then capture again:\n\n%1").arg(command) +
        QStringLiteral("\n\n") + tr("Or capture with your desktop's own screenshot tool for now."));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *copy = box->addButton(tr("Copy Command"), QMessageBox::ActionRole);
    QPushButton *desktopTool =
        box->addButton(tr("Use the Desktop's Tool"), QMessageBox::ActionRole);
    box->addButton(QMessageBox::Close);
    // Action-role buttons would close the box by default; "Copy Command" must keep it open.
    copy->disconnect();
    connect(copy, &QPushButton::clicked, box,
            [command] { QGuiApplication::clipboard()->setText(command); });
    desktopTool->disconnect();
    connect(desktopTool, &QPushButton::clicked, this, [this, box] {
        box->close();
        captureWithDesktopTool();
    });
    m_permissionDialog = box;
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace capturo
