/*
 * Loads the TSV outputs of a derivative folder back into matrices: relmats, region time series and
 * graph-measure tables, each with the JSON sidecar beside it. numbers converts every cell of a
 * table through parseCell. findRelmats walks each sub-* folder, classifies relmat files from their
 * names and returns them sorted by path.
 */
#include "derivativereader.h"

#include "tsv.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace engine {
namespace {

Eigen::MatrixXd numbers(const TsvTable& table, const std::string& path)
{
    // The matrix is sized by the header, so each row is read for as many cells as there are column
    // names.
    Eigen::MatrixXd m(static_cast<Eigen::Index>(table.rows.size()), static_cast<Eigen::Index>(table.header.size()));
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        for (std::size_t c = 0; c < table.header.size(); ++c)
            m(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) =
                parseCell(table.rows[r][c], path + " row " + std::to_string(r + 1));
    return m;
}

} // namespace

nlohmann::json readSidecar(const fs::path& tsv)
{
    fs::path json = tsv;
    json.replace_extension(".json");
    std::ifstream in(json);
    // A missing or unopenable sidecar is not an error and gives an empty object, while one that
    // exists but does not parse throws.
    if (!in)
        return nlohmann::json::object();
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(json.string() + ": not valid JSON (" + e.what() + ")");
    }
}

Relmat readRelmat(const fs::path& tsv)
{
    const TsvTable table = readTsv(tsv.string());
    // A relmat has one row per column name, so 3 names and 4 rows are refused before any cell is
    // parsed.
    if (table.rows.size() != table.header.size())
        throw std::runtime_error(tsv.string() + ": " + std::to_string(table.rows.size()) + " rows under " +
                                 std::to_string(table.header.size()) + " columns; a relmat is square");
    Relmat r;
    r.path = tsv;
    r.names = table.header;
    r.matrix = numbers(table, tsv.string());
    r.sidecar = readSidecar(tsv);
    return r;
}

Timeseries readTimeseries(const fs::path& tsv)
{
    const TsvTable table = readTsv(tsv.string());
    Timeseries t;
    t.path = tsv;
    t.names = table.header;
    t.series = numbers(table, tsv.string());
    t.sidecar = readSidecar(tsv);
    return t;
}

std::vector<GraphMeasureRow> readGraphMeasures(const fs::path& tsv)
{
    const TsvTable table = readTsv(tsv.string());
    const int relmat = table.column("relmat");
    const int node = table.column("node");
    const int measure = table.column("measure");
    const int value = table.column("value");
    if (relmat < 0 || node < 0 || measure < 0 || value < 0)
        throw std::runtime_error(tsv.string() + ": the columns relmat, node, measure and value are required");
    std::vector<GraphMeasureRow> rows;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const auto& row = table.rows[i];
        // Text columns are kept as written; only value goes through parseCell.
        rows.push_back({row[relmat], row[node], row[measure],
                        parseCell(row[value], tsv.string() + " row " + std::to_string(i + 1))});
    }
    return rows;
}

std::vector<RelmatFile> findRelmats(const fs::path& derivativeRoot)
{
    std::vector<RelmatFile> found;
    std::error_code ec;
    for (const auto& top : fs::directory_iterator(derivativeRoot, ec)) {
        // Only top-level sub-* folders are searched, so files elsewhere under the root are never
        // seen.
        if (!top.is_directory(ec) || top.path().filename().string().rfind("sub-", 0) != 0)
            continue;
        for (auto it = fs::recursive_directory_iterator(top.path(), ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            // An iteration error ends the walk of this subject only; the other sub-* folders are
            // still searched.
            if (ec)
                break;
            if (!it->is_regular_file(ec))
                continue;
            const auto name = parseBidsName(it->path().filename().string());
            if (!name || name->suffix != "relmat" || name->extension != ".tsv")
                continue;
            RelmatFile f;
            f.path = it->path();
            f.name = *name;
            f.subject = name->entity("sub");
            f.measure = name->entity("meas");
            for (const auto& [key, value] : name->entities)
                if (key == "desc")
                    f.scope = value; // the last desc: an input's own desc comes earlier in the name
            // The scope needs more than the three letters: desc-corrMST is a spanning tree, while
            // desc-MST alone is not.
            f.spanningTree = f.scope.size() > 3 && f.scope.compare(f.scope.size() - 3, 3, "MST") == 0;
            found.push_back(std::move(f));
        }
    }
    // Directory order is unspecified, so sorting by path makes the list reproducible.
    std::sort(found.begin(), found.end(), [](const RelmatFile& a, const RelmatFile& b) { return a.path < b.path; });
    return found;
}

} // namespace engine
