// In-place clean-up of an estimated matrix and CSV output.

#include "lumetra.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>

namespace lumetra {

void treatment(Eigen::MatrixXf& w)
{
    if (w.rows() != w.cols())
        return;
    const Eigen::Index n = w.rows();
    for (Eigen::Index j = 0; j < n; ++j) {
        w(j, j) = 0.0f;
        for (Eigen::Index i = 0; i < j; ++i) {
            const float a = w(i, j);
            const float b = w(j, i);
            // Equal entries stay bit-identical; otherwise the mean in double cannot overflow.
            const float mean = a == b ? a : static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) / 2.0);
            w(i, j) = mean;
            w(j, i) = mean;
        }
    }
}

namespace {

void appendValue(std::string& out, float v)
{
    if (std::isnan(v)) {
        out += "nan";
    } else if (std::isinf(v)) {
        out += v > 0 ? "inf" : "-inf";
    } else {
        char buf[32];
        // to_chars ignores the C locale, so a decimal comma can never sneak in.
        const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general, 9);
        out.append(buf, res.ptr);
    }
}

} // namespace

bool to_csv(const Eigen::MatrixXf& m, const std::string& path)
try {
    std::string text;
    text.reserve(static_cast<std::size_t>(m.size()) * 16);
    for (Eigen::Index i = 0; i < m.rows(); ++i) {
        for (Eigen::Index j = 0; j < m.cols(); ++j) {
            if (j > 0)
                text += ',';
            appendValue(text, m(i, j));
        }
        text += '\n';
    }
    if (path.empty())
        return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    return written && closed;
} catch (const std::bad_alloc&) {
    return false;
}

} // namespace lumetra
