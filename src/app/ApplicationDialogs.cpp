// Dialogs the controller shows when the desktop gets in the way of a capture.
#include "app/Application.h"

#include "app/ScreenClearance.h"
#include "core/LogCategories.h"
#include "core/PlatformInfo.h"
#include "core/ProductConstants.h"
#include "shell/MainWindow.h"
#include "shell/Notifier.h"
#include "shell/TrayIcon.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace capturo {

void Application::showScreenshotPermissionDialog(bool unanswered)
{
    const QString command =
        packagingKind() == PackagingKind::Flatpak
            ? QStringLiteral("flatpak permission-set screenshot screenshot %1 yes")
                  .arg(QLatin1String(product::applicationId))
            : QStringLiteral(
                  "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
                  "--object-path /org/freedesktop/impl/portal/PermissionStore --method "
                  "org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true "
                  "screenshot '' \"['yes']\"");
    // An open box tells the latest story: the same help, with why it is needed now.
    const QString text =
        unanswered ? tr("Your desktop's question whether Capturo may take screenshots went "
                        "unanswered.")
                   : tr("Your desktop isn't allowing Capturo to take screenshots.");
    const QString why =
        unanswered
            ? tr("Your desktop asked whether Capturo may take screenshots, and gave up waiting "
                 "for an answer, so no screenshot was taken. If its question is still on the "
                 "screen, it no longer counts: close it.") +
                  QStringLiteral("\n\n") +
                  tr("To allow it, capture again and choose Allow, or run this in a "
                     "terminal:\n\n%1")
                      .arg(command)
            : tr("When your desktop asked whether Capturo may take screenshots, the answer was "
                 "no (closing that question counts as no). It remembers the answer, so it now "
                 "refuses without asking.") +
                  QStringLiteral("\n\n") +
                  tr("To allow it, run this in a terminal, then capture again:\n\n%1").arg(command);
    const QString informative = why + QStringLiteral("\n\n") +
                                tr("Or capture with your desktop's own screenshot tool for now.");

    if (auto *open = qobject_cast<QMessageBox *>(m_permissionDialog.data())) {
        open->setText(text);
        open->setInformativeText(informative);
        open->raise();
        open->activateWindow();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Information, tr("Allow Screenshots"), text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setInformativeText(informative);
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

void Application::showPermissionWait()
{
    if (!m_capturing || m_permissionQuestionOpen)
        return;
    m_permissionQuestionOpen = true;
    const QString text = tr("Waiting for you to allow screenshots in the desktop's dialog…");
    qCInfo(lcApp).noquote() << text;
    Notifier::Notice notice;
    notice.title = QStringLiteral("Capturo");
    notice.text = text;
    // Up for as long as a question can stay open.
    notice.timeoutMs = 30000;
    if (m_notifier->show(notice))
        return;
    m_mainWindow->setStatusText(text);
    if (!m_mainWindow->isVisible()) {
        m_questionShowedMainWindow = true;
        // Shown behind the question, never in its place: the desktop's dialog keeps the focus.
        m_mainWindow->setAttribute(Qt::WA_ShowWithoutActivating);
        m_mainWindow->show();
        m_mainWindow->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

bool Application::settlePermissionQuestion(CaptureMode mode, bool succeeded, bool unanswered)
{
    const bool wasOpen = std::exchange(m_permissionQuestionOpen, false);
    if (!wasOpen && !unanswered)
        return false;
    if (wasOpen && !m_tray) {
        m_mainWindow->setStatusText(QString());
        if (std::exchange(m_questionShowedMainWindow, false))
            m_mainWindow->hide();
    }
    if (unanswered) {
        qCWarning(lcApp) << "Nobody answered the desktop's question whether Capturo may take "
                            "screenshots";
        m_preparedSession.reset();
        captureDone();
        showScreenshotPermissionDialog(true);
        return true;
    }
    if (!succeeded)
        return false;
    // The desktop took this picture the moment its question closed, with our notice (and
    // perhaps the question's last frame) on the screen. The answer is stored now: ask again,
    // once the notice has left the screen.
    qCInfo(lcApp) << "Screenshots allowed; taking the screenshot again without the notice";
    m_clearance->whenClear([this, mode] { grab(mode); });
    return true;
}

} // namespace capturo
