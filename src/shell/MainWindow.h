#pragma once

#include "core/Command.h"

#include <QWidget>

class QLabel;

namespace capturo {

// The small launcher window. It decides nothing: every button becomes a Command.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(bool hasTray, QWidget *parent = nullptr);

    void showAndActivate();
    void setStatusText(const QString &text);
    [[nodiscard]] QString statusText() const;

Q_SIGNALS:
    void commandRequested(capturo::Command command);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void openDiagnostics();
    void request(Command::Kind kind, CaptureMode mode = CaptureMode::Region);

    bool m_hasTray;
    QLabel *m_status = nullptr;
};

} // namespace capturo
