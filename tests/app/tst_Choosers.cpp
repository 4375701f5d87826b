// Requests that open a chooser, repeated while it is open: one chooser at a time.
#include "app/Application.h"
#include "support/TestEnvironment.h"

#include <QFileDialog>

using namespace capturo;

namespace {

QList<QFileDialog *> visibleFileDialogs()
{
    QList<QFileDialog *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            found.append(dialog);
    }
    return found;
}

} // namespace

class ChoosersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrane"));
        QCoreApplication::setApplicationName(QStringLiteral("Capturo"));
        QSettings().setValue(QStringLiteral("onboarding/done"), true);
    }

    void repeatedEditOpensOneImageChooser()
    {
        Application application;
        Command edit;
        edit.kind = Command::Edit;
        int shownWhileOpen = -1;
        // Runs inside the first chooser's own event loop, where five more "capturo edit"
        // arrive; the count is taken once all of them have been handled.
        QTimer::singleShot(0, [&] {
            QTRY_COMPARE(visibleFileDialogs().size(), 1);
            for (int i = 0; i < 5; ++i)
                QTimer::singleShot(0, &application, [&] { application.handleCommand(edit); });
            QTimer::singleShot(0, &application, [&] {
                shownWhileOpen = int(visibleFileDialogs().size());
                for (QFileDialog *dialog : visibleFileDialogs())
                    dialog->reject();
            });
        });
        application.handleCommand(edit);
        QCOMPARE(shownWhileOpen, 1);
        QVERIFY(visibleFileDialogs().isEmpty());

        // Once it is closed, the next request opens a chooser again.
        bool opened = false;
        QTimer::singleShot(0, [&] {
            QTRY_COMPARE(visibleFileDialogs().size(), 1);
            opened = true;
            visibleFileDialogs().first()->reject();
        });
        application.handleCommand(edit);
        QVERIFY(opened);
    }
};

QTEST_MAIN(ChoosersTest)
#include "tst_Choosers.moc"
