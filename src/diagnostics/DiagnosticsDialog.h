#pragma once

#include <QDialog>

namespace capturo {

class DiagnosticsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DiagnosticsDialog(QWidget *parent = nullptr);

    // The report as shown; "Copy" puts exactly this on the clipboard. Its keychain line says
    // "checking…" until the keychain answers.
    [[nodiscard]] QString report() const { return m_report; }

Q_SIGNALS:
    void reportCompleted();

private:
    QString m_report;
};

} // namespace capturo
