/*
 * Turns raw per-row arrays into a float Matrix and computes column summaries and row-by-row
 * connectivity matrices from it. corr builds every entry through pearson, which reuses two scratch
 * buffers sized once per call. partial_corr inverts corr's result with a partially pivoted LU and
 * rescales it, while cov centres the rows and forms one matrix product. No function checks for
 * degenerate sizes, so zero rows, a single observation or a constant row show up as NaN or
 * infinity in the result.
 */
#include "stats.h"

#include <Eigen/LU>

#include <cmath>
#include <vector>

namespace stats {

Matrix from_raw(const float* const* raw, uint32_t rows, uint32_t cols)
{
    // The matrix is zero-filled first and then every element is overwritten, so each raw[r] must
    // hold at least cols floats.
    Matrix m = Matrix::Zero(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
    for (uint32_t r = 0; r < rows; ++r) {
        const float* row = raw[r];
        for (uint32_t c = 0; c < cols; ++c)
            m(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = row[c];
    }
    return m;
}

Eigen::VectorXf mean(const Matrix& m)
{
    Eigen::VectorXf result(m.cols());
    const float rows = static_cast<float>(m.rows());
    for (Eigen::Index c = 0; c < m.cols(); ++c) {
        float sum = 0.f;
        for (Eigen::Index r = 0; r < m.rows(); ++r)
            sum += m(r, c);
        // With zero rows this divides 0 by 0, so the column mean is NaN.
        result(c) = sum / rows;
    }
    return result;
}

Eigen::VectorXf stddev(const Matrix& m)
{
    const Eigen::VectorXf mu = mean(m);
    Eigen::VectorXf result(m.cols());
    // The sample denominator is R - 1, so a single row gives 0/0 and NaN for every column.
    const float denominator = static_cast<float>(m.rows()) - 1.f;
    for (Eigen::Index c = 0; c < m.cols(); ++c) {
        float sum = 0.f;
        for (Eigen::Index r = 0; r < m.rows(); ++r) {
            const float d = m(r, c) - mu(c);
            sum += d * d;
        }
        result(c) = std::sqrt(sum / denominator);
    }
    return result;
}

namespace {

// Pearson correlation of two series of length n, literally as defined: means, centring,
// population standard deviations, then num / (sy * (sx * n)). Sums run left to right.
float pearson(const float* x, const float* y, Eigen::Index n, std::vector<float>& dx, std::vector<float>& dy)
{
    const float count = static_cast<float>(n);
    float sumX = 0.f, sumY = 0.f;
    for (Eigen::Index t = 0; t < n; ++t) {
        sumX += x[t];
        sumY += y[t];
    }
    const float mx = sumX / count;
    const float my = sumY / count;
    float num = 0.f, sdx = 0.f, sdy = 0.f, sdx2 = 0.f, sdy2 = 0.f;
    for (Eigen::Index t = 0; t < n; ++t) {
        dx[static_cast<size_t>(t)] = x[t] - mx;
        dy[static_cast<size_t>(t)] = y[t] - my;
    }
    for (Eigen::Index t = 0; t < n; ++t) {
        const float a = dx[static_cast<size_t>(t)];
        const float b = dy[static_cast<size_t>(t)];
        num += a * b;
        sdx += a;
        sdy += b;
        sdx2 += a * a;
        sdy2 += b * b;
    }
    // The population deviation is computed as sqrt(mean of squares minus squared mean). sdx sums
    // values that are already centred, so its term is near zero, but rounding keeps it in. A
    // constant series makes sx 0 and the quotient below 0/0, which is NaN.
    const float sx = std::sqrt(sdx2 / count - (sdx / count) * (sdx / count));
    const float sy = std::sqrt(sdy2 / count - (sdy / count) * (sdy / count));
    // Example: for x = (1, 2, 3) and y = (2, 4, 6), num = 4, sx ≈ 0.8165 and sy ≈ 1.633, so 4 /
    // (1.633 × 0.8165 × 3) ≈ 1.
    return num / (sy * (sx * count));
}

} // namespace

Matrix corr(const Matrix& m)
{
    const Eigen::Index rows = m.rows();
    const Eigen::Index n = m.cols();
    // Rows of a column-major matrix are strided; the transpose makes each one contiguous
    // without changing any value.
    const Matrix byColumn = m.transpose();
    // These scratch buffers are shared by every pair, so pearson allocates nothing inside the
    // double loop.
    std::vector<float> dx(static_cast<size_t>(n)), dy(static_cast<size_t>(n));
    Matrix result(rows, rows);
    for (Eigen::Index i = 0; i < rows; ++i) {
        for (Eigen::Index j = 0; j < rows; ++j)
            result(i, j) = pearson(byColumn.col(i).data(), byColumn.col(j).data(), n, dx, dy);
    }
    return result;
}

Matrix cov(const Matrix& m)
{
    const float count = static_cast<float>(m.cols());
    Matrix centred = m;
    for (Eigen::Index r = 0; r < m.rows(); ++r) {
        float sum = 0.f;
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            sum += m(r, c);
        centred.row(r).array() -= sum / count;
    }
    Matrix product(m.rows(), m.rows());
    product.noalias() = centred * centred.transpose();
    // Divides by T - 1, so a matrix with one column divides by zero.
    return product / (count - 1.f);
}

Matrix partial_corr(const Matrix& m)
{
    const Matrix k = corr(m);
    // An empty input returns the empty correlation matrix without attempting an inversion.
    if (k.rows() == 0)
        return k;
    const Matrix p = Eigen::PartialPivLU<Matrix>(k).inverse();
    Matrix result(p.rows(), p.cols());
    for (Eigen::Index i = 0; i < p.rows(); ++i) {
        for (Eigen::Index j = 0; j < p.cols(); ++j)
            result(i, j) = -p(i, j) / std::sqrt(p(i, i) * p(j, j));
    }
    return result;
}

} // namespace stats
