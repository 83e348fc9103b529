/*
 * Builds a Subject, a ConnectivityObject over it and a ConnectivityObjectUI dialog over that
 * object, and hands all three back in one Result that owns them. makeResult first groups the flat
 * interval list into a protocol by condition name, then gives the matrices to the object, asks it
 * for spanning trees when told to, and creates the dialog last. The member order of Result
 * matters, because members are destroyed in reverse declaration order: the dialog goes first, then
 * the object, then the subject whose raw pointer the object was given.
 */
#pragma once

// A hand-made result (subject, protocol, matrices, optional spanning trees) with its
// results dialog, for the tests of the windows that find their data through that dialog.

#include "model/subject.h"
#include "ui/connectivityobject.h"
#include "ui/connectivityobjectui.h"

#include "tests/common/modalanswer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace vis {

// One block of the protocol: its first volume, the name of its condition and that condition's
// type.
struct Interval
{
    int start;
    QString condition;
    Subject::Protocol::Condition::Type type;
};

struct Result
{
    // Declared first so that it is destroyed last, after the object and the dialog that were
    // handed its raw pointer.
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
            // A condition is created the first time its name appears, so its index follows that
            // order. For example, faces, houses, faces gives faces index 0 and houses index 1. A
            // repeated name keeps the type of its first interval.
            if (!conditions.contains(interval.condition)) {
                Subject::Protocol::Condition condition;
                condition.name = interval.condition;
                condition.index = order.size();
                condition.type = interval.type;
                conditions.insert(interval.condition, condition);
                order << interval.condition;
            }
            Subject::Protocol::Condition& condition = conditions[interval.condition];
            // Each interval covers start .. start + 9 inclusive, which is ten volumes.
            condition.intervals.emplace_back(interval.start, interval.start + 9);
            condition.numberOfIntervals = static_cast<int>(condition.intervals.size());
        }
        // Conditions are added in first-seen order rather than in QMap's alphabetical order, so
        // each condition's position in the protocol matches its index.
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
    // Created last, once the object already holds its matrices, and its trees when they were asked
    // for.
    result.dialog = std::make_unique<ConnectivityObjectUI>(result.object.get());
    return result;
}

} // namespace vis
