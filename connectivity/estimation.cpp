#include "estimation.h"

#include "lumetra/lumetra.h"

#include <cmath>
#include <exception>

namespace estimation {

MatrixList estimateWholeRun(const Matrix& data, const Measure& measure)
{
    MatrixList result;
    result.push_back(measure(data));
    return result;
}

MatrixList estimatePerInterval(const Matrix& data, const Measure& measure, const Intervals& intervals)
{
    MatrixList result;
    result.reserve(intervals.size());
    for (const auto& interval : intervals) {
        const int first = interval.first - 1;
        const int count = interval.second - interval.first + 1;
        if (first < 0 || count < 1 || first + count > data.cols())
            continue;
        // Copy the block: the measure takes a plain matrix.
        const Matrix block = data.middleCols(first, count);
        result.push_back(measure(block));
    }
    return result;
}

void applyValueMode(Matrix& matrix, ValueMode mode)
{
    switch (mode) {
    case ValueMode::Absolute: matrix = matrix.cwiseAbs(); break;
    case ValueMode::Positive:
        // A NaN fails the comparison and becomes 0.
        matrix = matrix.unaryExpr([](float x) { return x >= 0.f ? x : 0.f; });
        break;
    case ValueMode::Negative:
        // min(x, 0) where a NaN does not count as smaller, then made absolute.
        matrix = matrix.unaryExpr([](float x) { return x < 0.f ? -x : 0.f; });
        break;
    }
}

void applyValueMode(MatrixList& matrices, ValueMode mode)
{
    for (Matrix& m : matrices)
        applyValueMode(m, mode);
}

void dumpMatrix(const Matrix& matrix, const QString& path)
{
    lumetra::to_csv(matrix, path.toUtf8().toStdString());
}

void dumpMatrices(const MatrixList& matrices, const QString& folder, const QString& nameTemplate)
{
    for (size_t i = 0; i < matrices.size(); ++i)
        dumpMatrix(matrices[i], folder + nameTemplate.arg(i));
}

TaskOutcome takeResult(QFuture<MatrixList> future, MatrixList* result, QString* error)
{
    result->clear();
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
