/*
 * Builds an Atlas from a label image and an optional regions table. atlasName picks the outputs'
 * seg- label from the file name. loadAtlas reads the image and lists the labels it contains, then
 * takes the regions either from those labels or from the table, checking each row before adding
 * it. Any broken rule throws std::runtime_error naming the file, and labels found only in the
 * image go to the caller's warnings.
 */
#include "atlas.h"

#include "bids.h"
#include "events.h"
#include "tsv.h"

#include <cmath>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace engine {

std::string atlasName(const fs::path& image)
{
    const std::string file = image.filename().string();
    // In a BIDS name the atlas- entity wins over seg-. An entity that is present but reduces to an
    // empty label falls through to the file name.
    if (const auto name = parseBidsName(file)) {
        for (const char* key : {"atlas", "seg"}) {
            const std::string label = scopeLabel(name->entity(key));
            if (!label.empty())
                return label;
        }
    }
    std::string stem = file;
    // The size check keeps a file named just ".nii" from being emptied. "Schaefer_100.nii.gz"
    // loses ".nii.gz" and becomes "Schaefer_100" before scopeLabel.
    for (const char* ext : {".nii.gz", ".nii"})
        if (stem.size() > std::string(ext).size() &&
            stem.compare(stem.size() - std::string(ext).size(), std::string::npos, ext) == 0)
            stem.resize(stem.size() - std::string(ext).size());
    const std::string label = scopeLabel(stem);
    return label.empty() ? "atlas" : label;
}

Atlas loadAtlas(const fs::path& image, const fs::path& labels, std::vector<std::string>* warnings)
{
    Atlas atlas;
    atlas.name = atlasName(image);
    atlas.imagePath = image;
    atlas.labelsPath = labels;
    atlas.image = readLabelImage(image.string());
    const std::vector<int32_t> present = presentLabels(atlas.image);

    if (labels.empty()) {
        atlas.indices = present;
        for (int32_t label : present)
            atlas.names.push_back(std::to_string(label));
    } else {
        const TsvTable table = readTsv(labels.string());
        const int index = table.column("index");
        const int name = table.column("name");
        if (index < 0 || name < 0)
            throw std::runtime_error(labels.string() + ": the columns \"index\" and \"name\" are required");
        std::set<int32_t> seenIndex;
        std::set<std::string> seenName;
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const std::string where = labels.string() + " row " + std::to_string(r + 1);
            const double value = parseCell(table.rows[r][index], where + " index");
            // Rejects NaN, infinity, fractions such as 3.5 and magnitudes beyond the int32 range
            // before the cast below, which would otherwise be undefined.
            if (!std::isfinite(value) || value != std::floor(value) || std::abs(value) > 2147483647.0)
                throw std::runtime_error(where + ": the index is not a whole number");
            const auto label = static_cast<int32_t>(value);
            // Background rows are dropped before the name check, so their name may be empty or
            // "n/a".
            if (label == 0)
                continue;
            const std::string& text = table.rows[r][name];
            if (text.empty() || text == "n/a")
                throw std::runtime_error(where + ": the region has no name");
            if (!seenIndex.insert(label).second)
                throw std::runtime_error(where + ": index " + std::to_string(label) + " appears twice");
            if (!seenName.insert(text).second)
                throw std::runtime_error(where + ": the name \"" + text + "\" appears twice");
            atlas.indices.push_back(label);
            atlas.names.push_back(text);
        }
        // Only here is `warnings` dereferenced, so it must be non-null whenever a labels table is
        // given.
        for (int32_t label : present)
            if (!seenIndex.count(label))
                warnings->push_back(image.string() + ": label " + std::to_string(label) + " is not in " +
                                    labels.filename().string() + " and is ignored");
    }
    if (atlas.indices.empty())
        throw std::runtime_error(image.string() + ": the atlas names no region");
    return atlas;
}

} // namespace engine
