#pragma once

// A hand-made result (subject, protocol, matrices, optional spanning trees) with its
// results dialog, for the tests of the windows that find their data through that dialog.

#include "connectivity/connectivityobject.h"
#include "model/subject.h"
#include "ui/connectivityobjectui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace vis {

struct Interval
{
    int start;
    QString condition;
    Subject::Protocol::Condition::Type type;
};

struct Result
{
    std::unique_ptr<Subject> subject;
    std::unique_ptr<ConnectivityObject> object;
    std::unique_ptr<ConnectivityObjectUI> dialog; // destroyed first
};

// One matrix per interval (ascending start), or a single whole-run matrix when
// `intervals` is empty. Every interval lasts 10 volumes.
inline Result makeResult(const QStringList& names, std::vector<Matrix> matrices, const std::vector<Interval>& intervals,
                         bool withTrees)
{
    Result result;
    result.subject = std::make_unique<Subject>();
    result.subject->setName(QStringLiteral("Subject 1"));
    result.subject->setVTC(QStringLiteral("/data/run1.vtc"));
    result.subject->setVOI(QStringLiteral("/data/regions.voi"));
    result.subject->setVOIsNames(names);
    if (!intervals.empty()) {
        Subject::Protocol protocol;
        QMap<QString, Subject::Protocol::Condition> conditions;
        QStringList order;
        for (const Interval& interval : intervals) {
            if (!conditions.contains(interval.condition)) {
                Subject::Protocol::Condition condition;
                condition.name = interval.condition;
                condition.index = order.size();
                condition.type = interval.type;
                conditions.insert(interval.condition, condition);
                order << interval.condition;
            }
            Subject::Protocol::Condition& condition = conditions[interval.condition];
            condition.intervals.emplace_back(interval.start, interval.start + 9);
            condition.numberOfIntervals = static_cast<int>(condition.intervals.size());
        }
        for (const QString& name : order)
            protocol.addCondition(conditions.value(name));
        protocol.numberOfConditions = order.size();
        result.subject->setProtocol(protocol);
        result.subject->setUseProto(true);
    }
    result.object = std::make_unique<ConnectivityObject>(QStringLiteral("Subject 1"));
    result.object->setSubject(result.subject.get());
    result.object->prepare(matrices);
    if (withTrees)
        result.object->computeMST();
    result.dialog = std::make_unique<ConnectivityObjectUI>(result.object.get());
    return result;
}

// Answers the next modal widget of type T (file dialog, message box) or popup menu from
// inside the nested event loop that the following call starts.
template <class T> void answerNext(std::function<void(T*)> answer, int timeoutMs = 5000)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w)
            w = qobject_cast<T*>(QApplication::activePopupWidget());
        if (!w && !clock->hasExpired(timeoutMs))
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (w)
            answer(w);
        else
            qWarning("no %s appeared", T::staticMetaObject.className());
    });
    timer->start(10);
}

} // namespace vis
