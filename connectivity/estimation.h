#pragma once

// The connectivity pipeline, free of windows and of the host: one subject's region time
// series and a settings value in, a result value out. The main dialog runs it on the
// thread pool; a headless caller runs it directly.

#include "connectivityresult.h"
#include "connectivitysettings.h"
#include "matrixtypes.h"

#include <QException>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace estimation {

using Measure = std::function<Matrix(const Matrix&)>;
using Intervals = ProtocolIntervals;

// What the pipeline reads of one subject.
struct PipelineInput
{
    QString subjectName;
    InputFiles files;
    std::shared_ptr<const MatrixList> regionTimeSeries; // every region: voxels x volumes
    QStringList regionNames;                            // every region, in file order
    Intervals intervals;                                // the protocol's, in onset order
    QString intervalProblem;                            // why the intervals cannot be estimated on; empty when they can
};

// Why this input cannot be estimated with these settings, as a sentence for the user, or
// empty: a selected region without data, or per-interval estimation on unusable intervals.
QString checkInput(const PipelineInput& input, const ConnectivitySettings& settings);

// Region averages, the measure (whole run or per interval), the value mode, the
// library's treatment and, when asked, the spanning trees. Throws Failure with the text
// of checkInput() for a refused input and for memory exhaustion.
ConnectivityResult computeConnectivity(const PipelineInput& input, const ConnectivitySettings& settings);

// Computes the spanning trees of the estimate once; later calls return at once.
void computeTrees(ConnectivityResult& result);

// Writes every stage of the result into `folder`: "connectivity_ts.csv", then per matrix
// i "correlation_mtx_<i>.csv", "..._treatment_pass_1.csv", "..._treatment_pass_2.csv" and,
// with trees, "..._mst.csv".
void writeDumps(const ConnectivityResult& result, const QString& folder);

// One row per entry of `indices`: the mean over the region's voxels at every volume (the
// volumes of the first region). A region index without data leaves its row at zero.
Matrix averageRegions(const MatrixList& regions, const std::vector<int>& indices);

Measure measureFor(ConnectivityType type);

// The intervals of a protocol in ascending order of start, one per onset: the first
// interval of the onset's condition that starts there, named after the onset. Refuses
// (false, with a reason naming the condition and interval) an onset without such a
// condition or interval and an interval outside 1 <= start <= end <= volumes, so
// estimation never reads past the data; the list then still names every onset (an
// unusable one ends where it starts), for showing names of a whole-run result.
// `Protocol` is the subject's protocol type (conditionOfOnset, conditions, intervals,
// nameOfOnset, typeOfOnset).
template <class Protocol>
bool intervalsInOnsetOrder(const Protocol& protocol, int volumes, Intervals* out, QString* reason);

// One matrix for the whole run.
MatrixList estimateWholeRun(const Matrix& data, const Measure& measure);
// One matrix per interval, over the columns onset - 1 .. end - 1, in the given order.
// Intervals outside the data are skipped; callers validate them first.
MatrixList estimatePerInterval(const Matrix& data, const Measure& measure, const Intervals& intervals);

// Absolute: |x| (NaN stays NaN). Positive: x when x >= 0, else 0 (NaN becomes 0).
// Negative: |x| when x < 0, else 0 (NaN becomes 0). The diagonal is no exception.
void applyValueMode(MatrixList& matrices, MatrixValues mode);
void applyValueMode(Matrix& matrix, MatrixValues mode);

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
template <class Result> TaskOutcome takeResult(QFuture<Result> future, Result* result, QString* error);

// ---------------------------------------------------------------------------------------

template <class Protocol>
bool intervalsInOnsetOrder(const Protocol& protocol, int volumes, Intervals* out, QString* reason)
{
    out->clear();
    reason->clear();
    for (auto onset = protocol.conditionOfOnset.cbegin(); onset != protocol.conditionOfOnset.cend(); ++onset) {
        ProtocolInterval record;
        record.onset = onset.key();
        record.end = onset.key();
        record.condition = protocol.nameOfOnset.value(record.onset);
        record.type = protocol.typeOfOnset.value(record.onset);
        QString problem;
        const auto condition = protocol.conditions.constFind(onset.value());
        if (condition == protocol.conditions.cend()) {
            problem = QStringLiteral("The protocol has no condition %1 for the interval starting at volume %2.")
                          .arg(onset.value())
                          .arg(record.onset);
        } else {
            const auto& intervals = condition->intervals;
            auto interval = intervals.cbegin();
            while (interval != intervals.cend() && interval->first != record.onset)
                ++interval;
            if (interval == intervals.cend()) {
                problem = QStringLiteral("Condition \"%1\" has no interval starting at volume %2.")
                              .arg(condition->name)
                              .arg(record.onset);
            } else {
                record.end = interval->second;
                if (record.onset < 1 || record.end < record.onset || record.end > volumes)
                    problem =
                        QStringLiteral("Interval %1 to %2 of condition \"%3\" lies outside the subject's %4 volumes.")
                            .arg(record.onset)
                            .arg(record.end)
                            .arg(condition->name)
                            .arg(volumes);
            }
        }
        if (reason->isEmpty())
            *reason = problem;
        out->push_back(record);
    }
    return reason->isEmpty();
}

template <class Result> TaskOutcome takeResult(QFuture<Result> future, Result* result, QString* error)
{
    *result = Result();
    try {
        future.waitForFinished();
    } catch (const Failure& failure) {
        *error = failure.text();
        return TaskOutcome::Failed;
    } catch (const QUnhandledException&) {
        // QtConcurrent wraps anything that is not a QException, std::bad_alloc included.
        *error = QStringLiteral("The estimation failed (out of memory?).");
        return TaskOutcome::Failed;
    } catch (const QException&) {
        *error = QStringLiteral("The estimation failed.");
        return TaskOutcome::Failed;
    }
    if (future.isCanceled())
        return TaskOutcome::Cancelled;
    *result = future.result();
    return TaskOutcome::Finished;
}

} // namespace estimation
