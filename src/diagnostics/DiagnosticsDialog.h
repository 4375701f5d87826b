#pragma once

#include <QDialog>

namespace capturo {

class DiagnosticsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DiagnosticsDialog(QWidget *parent = nullptr);

    // The report as it was when the dialog was built; "Copy" puts exactly this on the clipboard.
    [[nodiscard]] QString report() const { return m_report; }

private:
    QString m_report;
};

} // namespace capturo
