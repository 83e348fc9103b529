#include "groupcomparison.h"

#include "lumetra/lumetra.h"

#include <algorithm>
#include <cmath>

namespace groupcomparison {

Matrix compare(const std::vector<Entry>& entries, bool useFiltered, QStringList* output)
{
    if (entries.empty())
        return Matrix();

    // A protocol without intervals leaves a result without any matrix: nothing to compare.
    for (const Entry& entry : entries) {
        if (entry.matrices.empty()) {
            *output
                << QStringLiteral("Subject \"%1\" has no connectivity matrix. Aborting comparison.").arg(entry.name);
            return Matrix();
        }
    }

    const Matrix& reference = entries.front().matrices.front();
    int padding = static_cast<int>(reference.rows());
    bool sizesDiffer = false;
    for (size_t i = 1; i < entries.size(); ++i) {
        const Matrix& m = entries[i].matrices.front();
        if (m.rows() != reference.rows() || m.cols() != reference.cols())
            sizesDiffer = true;
        padding = std::max(padding, static_cast<int>(m.rows()));
    }
    if (sizesDiffer)
        *output << QStringLiteral("Group matrix sizes do not match. They will be padded with zeros.");

    std::vector<const Matrix*> compared;
    compared.reserve(entries.size());
    if (useFiltered) {
        *output << QStringLiteral("Will use the MST-filtered connectivity matrices.");
        for (const Entry& entry : entries) {
            if (!entry.hasMst || entry.mst.empty()) {
                *output << QStringLiteral("Subject is missing MST configuraiton. Aborting comparison.");
                return Matrix();
            }
            compared.push_back(&entry.mst.front());
        }
    } else {
        *output << QStringLiteral("Will full the full-weighted connectivity matrices.");
        for (const Entry& entry : entries)
            compared.push_back(&entry.matrices.front());
    }

    // A non-finite entry leaves every distance to that result undefined; say whose it is
    // rather than let the table show a bare number-less cell.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!compared[i]->allFinite())
            *output << QStringLiteral("The matrix of \"%1\" holds undefined entries: its distances are n/a.")
                           .arg(entries[i].name);
    }

    const int n = static_cast<int>(entries.size());
    Matrix table = Matrix::Zero(n, n);
    *output << QStringLiteral("Computing distance score...");
    for (int j = 0; j < n; ++j) {
        // One copy per row: whatever the library does to its first argument carries over
        // to the next column of the same row.
        Matrix a = *compared[j];
        for (int k = j; k < n; ++k) {
            Matrix b = *compared[k];
            table(j, k) = lumetra::distances::spectral_euclidean(a, b, padding);
        }
    }
    *output << formatTable(table);
    return table;
}

QString formatTable(const Matrix& table)
{
    QString text;
    for (int r = 0; r < table.rows(); ++r) {
        for (int c = 0; c < table.cols(); ++c) {
            const float value = table(r, c);
            text += std::isnan(value) ? QStringLiteral("n/a") : QString::number(value, 'g', 6);
            text += QLatin1Char('\t');
        }
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace groupcomparison
