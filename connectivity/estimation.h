#pragma once

// Estimation steps of the connectivity pipeline that need no window: cutting the input
// into protocol intervals, running the measure, the value filter and the dumps. The
// main dialog drives them; they are tested on their own.

#include "matrixtypes.h"

#include <QException>
#include <QFuture>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace estimation {

using Measure = std::function<Matrix(const Matrix&)>;
// (start, end) volume numbers counted from 1, both inclusive.
using Intervals = std::vector<std::pair<int, int>>;

// How matrix values are reduced; the codes are those of the subject's MatrixValues.
enum class ValueMode { Absolute = 0, Positive = 1, Negative = 2 };

// The intervals of a protocol in ascending order of start, one per onset: the first
// interval of the onset's condition that starts there. Refuses (false, with a reason
// naming the condition and interval) an onset without such a condition or interval and
// an interval outside 1 <= start <= end <= volumes, so estimation never reads past the data.
// `Protocol` is the subject's protocol type (conditionOfOnset, conditions, intervals).
template <class Protocol>
bool intervalsInOnsetOrder(const Protocol& protocol, int volumes, Intervals* out, QString* reason);

// One matrix for the whole run.
MatrixList estimateWholeRun(const Matrix& data, const Measure& measure);
// One matrix per interval, over the columns start - 1 .. end - 1, in the given order.
// Intervals outside the data are skipped; callers validate them first.
MatrixList estimatePerInterval(const Matrix& data, const Measure& measure, const Intervals& intervals);

// Absolute: |x| (NaN stays NaN). Positive: x when x >= 0, else 0 (NaN becomes 0).
// Negative: |x| when x < 0, else 0 (NaN becomes 0). The diagonal is no exception.
void applyValueMode(MatrixList& matrices, ValueMode mode);
void applyValueMode(Matrix& matrix, ValueMode mode);

// Writes matrix i to folder + nameTemplate with %1 = i (e.g. "/correlation_mtx_%1.csv").
void dumpMatrices(const MatrixList& matrices, const QString& folder, const QString& nameTemplate);
void dumpMatrix(const Matrix& matrix, const QString& path);

// A failure inside the estimation task, carried with its text through the task's future.
class Failure : public QException
{
public:
    explicit Failure(QString text)
        : m_text(std::move(text))
    {}
    void raise() const override { throw *this; }
    Failure* clone() const override { return new Failure(*this); }
    QString text() const { return m_text; }

private:
    QString m_text;
};

enum class TaskOutcome { Finished, Cancelled, Failed };

// Waits for the estimation task and takes its result. An exception thrown in the task
// (memory exhaustion) arrives here and becomes Failed with `error` set; the future then
// also counts as cancelled, so the exception is looked at first.
TaskOutcome takeResult(QFuture<MatrixList> future, MatrixList* result, QString* error);

// ---------------------------------------------------------------------------------------

template <class Protocol>
bool intervalsInOnsetOrder(const Protocol& protocol, int volumes, Intervals* out, QString* reason)
{
    out->clear();
    for (auto onset = protocol.conditionOfOnset.cbegin(); onset != protocol.conditionOfOnset.cend(); ++onset) {
        const int start = onset.key();
        const auto condition = protocol.conditions.constFind(onset.value());
        if (condition == protocol.conditions.cend()) {
            *reason = QStringLiteral("The protocol has no condition %1 for the interval starting at volume %2.")
                          .arg(onset.value())
                          .arg(start);
            return false;
        }
        const auto& intervals = condition->intervals;
        auto interval = intervals.cbegin();
        while (interval != intervals.cend() && interval->first != start)
            ++interval;
        if (interval == intervals.cend()) {
            *reason = QStringLiteral("Condition \"%1\" has no interval starting at volume %2.")
                          .arg(condition->name)
                          .arg(start);
            return false;
        }
        const int end = interval->second;
        if (start < 1 || end < start || end > volumes) {
            *reason = QStringLiteral("Interval %1 to %2 of condition \"%3\" lies outside the subject's %4 volumes.")
                          .arg(start)
                          .arg(end)
                          .arg(condition->name)
                          .arg(volumes);
            return false;
        }
        out->emplace_back(start, end);
    }
    return true;
}

} // namespace estimation
