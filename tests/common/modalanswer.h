#pragma once

// Answers the next modal dialog, message box or popup menu of type T from inside the
// nested event loop that the following call starts (call it before that action).

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

template <class T> void answerNextModal(std::function<void(T*)> answer, int timeoutMs = 30000)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w)
            w = qobject_cast<T*>(QApplication::activePopupWidget());
        // Right after another modal closed, the active modal is not always the newest one:
        // also look for a visible modal window of the wanted kind.
        if (!w) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* candidate = qobject_cast<T*>(top); candidate && top->isVisible() && top->isModal())
                    w = candidate;
            }
        }
        if (!w && !clock->hasExpired(timeoutMs))
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (w)
            answer(w);
        else
            qWarning("no modal %s appeared (active modal: %s)", T::staticMetaObject.className(),
                     QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className()
                                                       : "none");
    });
    timer->start(10);
}
