/*
 * Carries one subject through the connectivity pipeline. checkInput refuses selections or
 * intervals the data cannot serve, and averageRegions reduces each selected region to one mean
 * time series. The measure then yields one matrix for the run or one per interval, and the value
 * mode and the library's treatment produce the later stages. Spanning trees are computed only when
 * asked for. Every stage stays in the result so that writeDumps can write them all as CSV, and
 * errors leave as Failure carrying a sentence for the user.
 */
#include "estimation.h"

#include "stats.h"

#include "lumetra/lumetra.h"

#include <exception>
#include <new>

namespace estimation {

QString checkInput(const PipelineInput& input, const ConnectivitySettings& settings)
{
    // Missing time series count as zero regions, so any selected region is refused.
    const int regions = input.regionTimeSeries ? static_cast<int>(input.regionTimeSeries->size()) : 0;
    for (int index : settings.selectedRegions) {
        if (index < 0 || index >= regions)
            return QStringLiteral("Subject \"%1\" has no data for VOI %2; its data could not be loaded.")
                .arg(input.subjectName)
                .arg(index + 1);
    }
    // A whole-run estimate never reads the intervals, so their problems only matter per interval.
    if (!settings.perInterval)
        return QString();
    // A problem found while building the intervals comes first; the loop only runs while no
    // problem is known and stops at the first one.
    QString problem = input.intervalProblem;
    const int volumes = regions > 0 ? static_cast<int>(input.regionTimeSeries->front().cols()) : 0;
    for (auto it = input.intervals.cbegin(); problem.isEmpty() && it != input.intervals.cend(); ++it) {
        // Example with 100 volumes: 5 to 3 ends before it starts, while 0 to 10 and 95 to 105 lie
        // outside the volumes.
        if (it->end < it->onset)
            problem = QStringLiteral("Interval %1 to %2 of condition \"%3\" ends before it starts.")
                          .arg(it->onset)
                          .arg(it->end)
                          .arg(it->condition);
        else if (it->onset < 1 || it->end > volumes)
            problem = QStringLiteral("Interval %1 to %2 of condition \"%3\" lies outside the subject's %4 volumes.")
                          .arg(it->onset)
                          .arg(it->end)
                          .arg(it->condition)
                          .arg(volumes);
    }
    if (problem.isEmpty())
        return QString();
    return QStringLiteral("Subject \"%1\": %2 Nothing was computed.").arg(input.subjectName, problem);
}

Measure measureFor(ConnectivityType type)
{
    // Any type other than PartialCorrelation gets plain correlation.
    return type == PartialCorrelation ? Measure(&stats::partial_corr) : Measure(&stats::corr);
}

Matrix averageRegions(const MatrixList& regions, const std::vector<int>& indices)
{
    // Every row takes the first region's volume count, even when other regions differ.
    const Eigen::Index volumes = regions.empty() ? 0 : regions.front().cols();
    Matrix result = Matrix::Zero(static_cast<Eigen::Index>(indices.size()), volumes);
    for (size_t k = 0; k < indices.size(); ++k) {
        const int index = indices[k];
        if (index < 0 || index >= static_cast<int>(regions.size()))
            continue; // no such region: its row stays zero rather than reading out of bounds
        const Eigen::VectorXf mean = stats::mean(regions[static_cast<size_t>(index)]);
        // A shorter mean fills only the leading columns and leaves the rest at zero; a longer one
        // is cut to the row width.
        const Eigen::Index columns = std::min(volumes, mean.size());
        result.row(static_cast<Eigen::Index>(k)).head(columns) = mean.head(columns).transpose();
    }
    return result;
}

ConnectivityResult computeConnectivity(const PipelineInput& input, const ConnectivitySettings& settings)
{
    // The refusal is thrown outside the try block. Failure is a std::exception, so inside it the
    // handler below would rewrap it and keep only what().
    const QString refusal = checkInput(input, settings);
    if (!refusal.isEmpty())
        throw Failure(refusal);
    try {
        ConnectivityResult result;
        result.subjectName = input.subjectName;
        result.files = input.files;
        result.settings = settings;
        result.allRegionNames = input.regionNames;
        for (int index : settings.selectedRegions)
            result.regionLabels << input.regionNames.value(index);
        result.regionTimeSeries = input.regionTimeSeries;
        result.intervals = input.intervals;

        // A static empty list keeps the reference valid when no time series exist; every row then
        // stays zero.
        static const MatrixList noRegions;
        result.averaged =
            averageRegions(input.regionTimeSeries ? *input.regionTimeSeries : noRegions, settings.selectedRegions);
        const Measure measure = measureFor(settings.measure);
        result.estimated = settings.perInterval ? estimatePerInterval(result.averaged, measure, result.intervals)
                                                : estimateWholeRun(result.averaged, measure);
        // Each stage starts as a copy of the one before, so the earlier stages keep their values
        // for writeDumps.
        result.filtered = result.estimated;
        applyValueMode(result.filtered, settings.values);
        result.matrices = result.filtered;
        for (Matrix& m : result.matrices)
            lumetra::treatment(m);
        if (settings.computeMst)
            computeTrees(result);
        return result;
    } catch (const std::bad_alloc&) {
        throw Failure(QStringLiteral("Not enough memory to estimate the connectivity."));
    } catch (const std::exception& e) {
        throw Failure(QString::fromLocal8Bit(e.what()));
    }
}

void computeTrees(ConnectivityResult& result)
{
    if (result.mstComputed)
        return;
    result.mst.reserve(result.matrices.size());
    result.mstBinary.reserve(result.matrices.size());
    for (const Matrix& matrix : result.matrices) {
        const Matrix copy = matrix; // the library must never see the stored estimate
        auto trees = lumetra::mst::minimum_spanning_tree(copy, false, true);
        result.mstBinary.push_back(std::move(trees.first));
        result.mst.push_back(std::move(trees.second));
    }
    result.mstComputed = true;
}

void writeDumps(const ConnectivityResult& result, const QString& folder)
{
    dumpMatrix(result.averaged, folder + QStringLiteral("/connectivity_ts.csv"));
    dumpMatrices(result.estimated, folder, QStringLiteral("/correlation_mtx_%1.csv"));
    dumpMatrices(result.filtered, folder, QStringLiteral("/correlation_mtx_%1_treatment_pass_1.csv"));
    dumpMatrices(result.matrices, folder, QStringLiteral("/correlation_mtx_%1_treatment_pass_2.csv"));
    // Only the weighted trees are written; the binary trees are never dumped.
    if (result.mstComputed)
        dumpMatrices(result.mst, folder, QStringLiteral("/correlation_mtx_%1_mst.csv"));
}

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
        // Volumes count from 1 and both ends are inclusive. Onset 5 and end 8 give first = 4 and
        // count = 4, which is columns 4 to 7.
        const int first = interval.onset - 1;
        const int count = interval.end - interval.onset + 1;
        // A skipped interval yields no matrix, so the matrices after it no longer sit at their
        // interval's index. This is why checkInput refuses such input beforehand.
        if (first < 0 || count < 1 || first + count > data.cols())
            continue;
        // Copy the block: the measure takes a plain matrix.
        const Matrix block = data.middleCols(first, count);
        result.push_back(measure(block));
    }
    return result;
}

void applyValueMode(Matrix& matrix, MatrixValues mode)
{
    switch (mode) {
    case Absolute: matrix = matrix.cwiseAbs(); break;
    case Positive:
        // A NaN fails the comparison and becomes 0.
        matrix = matrix.unaryExpr([](float x) { return x >= 0.f ? x : 0.f; });
        break;
    case Negative:
        // min(x, 0) where a NaN does not count as smaller, then made absolute.
        matrix = matrix.unaryExpr([](float x) { return x < 0.f ? -x : 0.f; });
        break;
    }
}

void applyValueMode(MatrixList& matrices, MatrixValues mode)
{
    for (Matrix& m : matrices)
        applyValueMode(m, mode);
}

void dumpMatrix(const Matrix& matrix, const QString& path)
{
    // The path is handed to the library as UTF-8 bytes.
    lumetra::to_csv(matrix, path.toUtf8().toStdString());
}

void dumpMatrices(const MatrixList& matrices, const QString& folder, const QString& nameTemplate)
{
    // For i = 2 and "/correlation_mtx_%1_mst.csv", the file is folder +
    // "/correlation_mtx_2_mst.csv".
    for (size_t i = 0; i < matrices.size(); ++i)
        dumpMatrix(matrices[i], folder + nameTemplate.arg(i));
}

} // namespace estimation
