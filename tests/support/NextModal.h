#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace capturo::test {

// Runs `handle` once on the next visible modal widget of type T. Modal dialogs run their own
// event loop, so the check is made from a timer inside that loop.
template<typename T = QWidget> void onNextModal(std::function<void(T *)> handle)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handle] {
        auto *widget = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!widget || !widget->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        handle(widget);
    });
    timer->start();
}

inline QAbstractButton *buttonWithText(QMessageBox *box, const QString &text)
{
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Clicks the button with this text in the next modal dialog, whatever kind of dialog it is.
inline void clickInNextModal(const QString &buttonText)
{
    onNextModal<QWidget>([buttonText](QWidget *dialog) {
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (button->text() == buttonText) {
                button->click();
                return;
            }
        }
        qWarning() << "No button" << buttonText << "in" << dialog->windowTitle();
    });
}

} // namespace capturo::test
