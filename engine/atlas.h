#pragma once
// A label atlas as the participant level uses it: the label image on its own grid, and the
// regions to estimate, in the order of its labels table.
#include "labelimage.h"

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

struct Atlas
{
    std::string name; // the outputs' seg- entity
    std::filesystem::path imagePath;
    std::filesystem::path labelsPath; // empty when the regions are named by their labels
    LabelImage image;                 // on the atlas's own grid
    std::vector<int32_t> indices;     // the regions' labels, in output order
    std::vector<std::string> names;   // the regions' names, as in the labels table
};

// Reads the label image and the table (columns "index" and "name"; rows with index 0, the
// background, are skipped). Without a table every non-zero label of the image is a region
// named by its number. A label of the image missing from the table is ignored with a warning.
// Errors (unreadable files, a table without the columns, repeated indices or names, no region)
// throw std::runtime_error naming the file.
Atlas loadAtlas(const std::filesystem::path& image, const std::filesystem::path& labels,
                std::vector<std::string>* warnings);

// The seg- entity for an atlas file: its atlas- or seg- entity when the name has one, else the
// file name without extension reduced to letters and digits ("Schaefer_100.nii.gz" ->
// "Schaefer100").
std::string atlasName(const std::filesystem::path& image);

} // namespace engine
