#include "shell/MainWindow.h"

#include "capture/ScreenGrabber.h"
#include "core/Appearance.h"
#include "core/PlatformInfo.h"
#include "diagnostics/DiagnosticsDialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace capturo {

MainWindow::MainWindow(bool hasTray, QWidget *parent)
    : QWidget(parent)
    , m_hasTray(hasTray)
{
    setWindowTitle(QStringLiteral("Capturo"));
    setWindowIcon(applicationIcon());
    setMinimumWidth(460);

    auto *layout = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(applicationIcon().pixmap(48, 48));
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->addWidget(new QLabel(QStringLiteral("<b style='font-size:16pt'>Capturo</b>"), this));
    auto *subtitle = new QLabel(tr("Capture, annotate and share through Ostrane."), this);
    setSecondaryTextStyle(subtitle);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    layout->addLayout(header);
    layout->addSpacing(8);

    auto *grid = new QGridLayout;
    int index = 0;
    auto place = [&](QPushButton *button) {
        button->setMinimumHeight(40);
        grid->addWidget(button, index / 3, index % 3);
        ++index;
    };
    for (const CaptureMode mode : allCaptureModes) {
        auto *button = new QPushButton(captureModeLabel(mode), this);
        button->setObjectName(QStringLiteral("capture-") + captureModeName(mode));
        connect(button, &QPushButton::clicked, this,
                [this, mode] { request(Command::Capture, mode); });
        place(button);
    }
    auto *openImage = new QPushButton(tr("Open Image…"), this);
    openImage->setObjectName(QStringLiteral("openImage"));
    openImage->setToolTip(tr("Annotate an image file in the editor"));
    connect(openImage, &QPushButton::clicked, this, [this] { request(Command::Edit); });
    place(openImage);
    layout->addLayout(grid);
    layout->addSpacing(8);

    m_status = new QLabel(
        tr("%1 session · capture via %2").arg(displaySystemName(), screenGrabberBackendName()),
        this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    setSecondaryTextStyle(m_status);
    layout->addWidget(m_status);

    auto *footer = new QHBoxLayout;
    auto *history = new QPushButton(tr("History…"), this);
    history->setObjectName(QStringLiteral("history"));
    history->setToolTip(tr("Your uploads and their links"));
    connect(history, &QPushButton::clicked, this, [this] { request(Command::History); });
    auto *settings = new QPushButton(tr("Settings…"), this);
    settings->setObjectName(QStringLiteral("settings"));
    connect(settings, &QPushButton::clicked, this, [this] { request(Command::Settings); });
    auto *diagnostics = new QPushButton(tr("Diagnostics…"), this);
    diagnostics->setObjectName(QStringLiteral("diagnostics"));
    connect(diagnostics, &QPushButton::clicked, this, &MainWindow::openDiagnostics);
    auto *quit = new QPushButton(tr("Quit"), this);
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QPushButton::clicked, this, [this] { request(Command::Quit); });
    footer->addWidget(history);
    footer->addWidget(settings);
    footer->addWidget(diagnostics);
    footer->addStretch();
    footer->addWidget(quit);
    layout->addLayout(footer);
}

void MainWindow::showAndActivate()
{
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void MainWindow::setStatusText(const QString &text)
{
    m_status->setText(text);
}

QString MainWindow::statusText() const
{
    return m_status->text();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_hasTray) {
        // The program lives on in the tray; closing only puts the launcher away.
        hide();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::openDiagnostics()
{
    DiagnosticsDialog dialog(this);
    dialog.exec();
}

void MainWindow::request(Command::Kind kind, CaptureMode mode)
{
    Command command;
    command.kind = kind;
    if (kind == Command::Capture)
        command.mode = mode;
    Q_EMIT commandRequested(command);
}

} // namespace capturo
