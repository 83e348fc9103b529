/*
 * Produces the text of derivative TSV and JSON files and puts files on disk through
 * writeFileAtomically, which writeJsonAtomically also uses. relmatTsv builds a tab-separated
 * header from the names and one line per matrix row through the shared appendHeader and appendRows
 * helpers. timeseriesTsv reuses relmatTsv unchanged, and graphMeasuresTsv writes a fixed
 * four-column long table. sha256File streams a file through an OpenSSL digest context and returns
 * lower-case hex.
 */
#include "derivativewriter.h"

#include "tsv.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace engine {

void writeFileAtomically(const fs::path& path, const std::string& content)
{
    // The counter and the process id together make each temporary name distinct, so writes from
    // several threads or processes do not share one temporary file; being atomic, threads can
    // increment it without a race.
    static std::atomic<unsigned> counter{0};
    // One error_code serves the create, remove and rename calls; the non-throwing overloads are
    // used so that failures become the runtime_error messages below.
    std::error_code ec;
    // A bare file name has no parent, so no folder is created and the temporary goes in the
    // current directory beside the target.
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec)
            throw std::runtime_error(path.parent_path().string() + ": cannot create the folder (" + ec.message() + ")");
    }
    // A dot name in the same folder: the rename stays on one file system and is atomic.
    const fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".tmp-" +
                                                     std::to_string(::getpid()) + "-" + std::to_string(counter++));
    {
        // Binary mode writes the bytes exactly, with no newline translation; trunc clears anything
        // left under the same temporary name.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        // Checking after close also catches failures that only appear when the buffer is flushed,
        // such as a full disk; the partial temporary is removed before throwing.
        if (!out) {
            fs::remove(temporary, ec);
            throw std::runtime_error(path.string() + ": cannot be written");
        }
    }
    // rename replaces an existing file at `path` in one step, so a reader sees either the old
    // content or the complete new content.
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw std::runtime_error(path.string() + ": cannot be written (" + ec.message() + ")");
    }
}

namespace {

// Joins the names with tabs and ends the line; an empty list gives just "\n".
void appendHeader(std::string& out, const std::vector<std::string>& names)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += '\t';
        out += names[i];
    }
    out += '\n';
}

// One line per matrix row, cells tab-separated through formatNumber; a matrix with no rows adds
// nothing.
void appendRows(std::string& out, const Eigen::MatrixXd& m)
{
    for (Eigen::Index r = 0; r < m.rows(); ++r) {
        for (Eigen::Index c = 0; c < m.cols(); ++c) {
            if (c)
                out += '\t';
            out += formatNumber(m(r, c));
        }
        out += '\n';
    }
}

} // namespace

std::string relmatTsv(const std::vector<std::string>& names, const Eigen::MatrixXd& matrix)
{
    std::string out;
    appendHeader(out, names);
    appendRows(out, matrix);
    return out;
}

std::string timeseriesTsv(const std::vector<std::string>& names, const Eigen::MatrixXd& series)
{
    // The same layout as a relmat: a T x R series gives a header of R names followed by T lines.
    return relmatTsv(names, series);
}

std::string graphMeasuresTsv(const std::vector<GraphMeasureRow>& rows)
{
    // Long format, one line per GraphMeasureRow in the given order, under a fixed four-column
    // header.
    std::string out = "relmat\tnode\tmeasure\tvalue\n";
    for (const auto& row : rows)
        out += row.relmat + '\t' + row.node + '\t' + row.measure + '\t' + formatNumber(row.value) + '\n';
    return out;
}

void writeJsonAtomically(const fs::path& path, const nlohmann::json& json)
{
    // dump(2) indents by two spaces; the added newline makes the file end with a line break.
    writeFileAtomically(path, json.dump(2) + "\n");
}

nlohmann::json datasetDescription(const std::string& sourceDataset)
{
    return {{"Name", "Varnholt connectivity"},
            {"BIDSVersion", "1.9.0"},
            {"DatasetType", "derivative"},
            {"GeneratedBy", nlohmann::json::array({{{"Name", "varnholt-batch"}, {"Version", VARNHOLT_VERSION}}})},
            {"SourceDatasets", nlohmann::json::array({{{"URL", sourceDataset}}})}};
}

std::string sha256File(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path.string() + ": cannot be opened");
    // The unique_ptr frees the context on every path, including the throws below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    // Reads in 1 MiB chunks, so a large file is hashed without being loaded whole.
    std::vector<char> buffer(1 << 20);
    // The last read usually stops short at end of file; gcount still reports those bytes, so they
    // are hashed before the loop ends.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0)
            EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching end of file ends the loop normally; only bad() counts as a read error.
    if (in.bad())
        throw std::runtime_error(path.string() + ": read error");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static const char* hex = "0123456789abcdef";
    std::string text;
    // Each byte becomes two hex digits, high nibble first; a 32-byte SHA-256 digest gives 64
    // characters.
    for (unsigned i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

} // namespace engine
