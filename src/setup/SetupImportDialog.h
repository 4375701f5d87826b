#pragma once

#include "setup/SetupFile.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace capturo {

struct AppSettings;

// Shows what a setup file would change, and where the keys would go, before anything changes.
class SetupImportDialog : public QDialog
{
    Q_OBJECT

public:
    SetupImportDialog(const QString &path, const SetupFile &file, const AppSettings &settings,
                      QWidget *parent = nullptr);

    // For tests and callers that need to inspect the review.
    [[nodiscard]] QLabel *headerLabel() const { return m_header; }
    [[nodiscard]] QLabel *untrustedLabel() const { return m_untrusted; }
    [[nodiscard]] QLabel *problemsLabel() const { return m_problems; }
    [[nodiscard]] QTreeWidget *changesTree() const { return m_tree; }
    [[nodiscard]] QPushButton *acceptButton() const { return m_accept; }
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }

private:
    void fillChanges(const QList<SetupChange> &changes);

    QLabel *m_header = nullptr;
    QLabel *m_untrusted = nullptr;
    QLabel *m_problems = nullptr;
    QTreeWidget *m_tree = nullptr;
    QPushButton *m_accept = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace capturo
