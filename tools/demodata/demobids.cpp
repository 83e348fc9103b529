/*
 * Writes a synthetic BIDS dataset with a known answer. It contains a 2 mm label atlas with its
 * table, dataset-level files, participants.tsv and, for each subject, a BOLD run, a sidecar, an
 * events table and a confounds table, followed by ground_truth.json. latentSignals draws each
 * subject's region signals from two shared factors plus own noise, with extra coupling on the
 * planted edges (shared in patients, independent in controls) and on one edge during faces blocks,
 * plus a trans_x confound and a linear drift. generateBids maps every BOLD voxel to a region
 * through the two affines and spreads that region's signal over its voxels with a baseline and
 * noise. A few subjects change the file form (plain .nii, scaled int16, NIfTI-2, own TR), and
 * truthCorrelation supplies the analytic correlations written beside the data.
 */
#include "demobids.h"

#include <nifti2_io.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace demodata {

namespace {

namespace fs = std::filesystem;
using Grid = std::array<int64_t, 3>;

// Subjects 1..12 are controls and 13..24 are patients; see isPatient.
constexpr int SubjectsPerGroup = 12;
constexpr int Volumes = 150;
// Seconds, written to the task-level sidecar.
constexpr double Tr = 2.0;
constexpr double OwnTr = 2.5; // the subject whose sidecar sets its own TR
constexpr int OwnTrSubject = 5;
constexpr int PlainNiiSubject = 2; // the one .nii; every other run is .nii.gz
constexpr int Int16Subject = 3;    // int16 with scl_slope / scl_inter
constexpr int Nifti2Subject = 4;
// The stored value is (intensity - 550) / 0.05, so stored 0 decodes to 550 and the int16 range
// covers about 550 ± 1638.
constexpr double Int16Slope = 0.05, Int16Inter = 550.0;
constexpr const char* Task = "objects";

// BOLD: 3 mm voxels, x running right to left (a flipped axis, so a reader that ignores
// the affine places the labels wrongly). Atlas: 2 mm voxels, x left to right. Both map
// voxel centres so that nearest-neighbour rounding never meets a tie.
constexpr Grid BoldGrid{18, 22, 18};
constexpr Grid AtlasGrid{27, 33, 27};
// The centre of BOLD voxel i lies at x = 25.5 - 3i, so i = 0 gives 25.5 and i = 17 gives -25.5. y
// runs from -31.5 to 31.5 and z from -25.5 to 25.5.
constexpr double BoldAffine[3][4] = {{-3, 0, 0, 25.5}, {0, 3, 0, -31.5}, {0, 0, 3, -25.5}};
// The centre of atlas voxel a lies at x = -26 + 2a. For a = 0..26 this covers -26..26, so both
// grids span nearly the same box. A BOLD centre maps to atlas position 25.75 - 1.5i, which always
// has a fraction of .25 or .75 and so never .5.
constexpr double AtlasAffine[3][4] = {{2, 0, 0, -26}, {0, 2, 0, -32}, {0, 0, 2, -26}};

// One atlas label: a cubic box of atlas voxels and the region's loadings on the two shared
// factors.
struct Region
{
    int index; // label value (not the position: 8 is skipped)
    const char* name;
    int a0, b0, c0, size; // box of atlas voxels, `size` per axis
    // For each region, the sum of the squared loadings must stay at most 1, because latentSignals
    // takes the square root of one minus that sum as the weight of the own noise.
    double loading[2];
};
constexpr int RegionCount = 8;
// regionAtAtlasVoxel returns the first box that contains a voxel. PlantedEdges and ConditionEdge
// refer to positions in this array, not to label values, so position 7 is label 9.
constexpr std::array<Region, RegionCount> Regions = {{
    {1, "Occipital_L", 4, 4, 4, 6, {0.7, 0.1}},
    {2, "Occipital_R", 15, 4, 4, 6, {0.6, 0.2}},
    {3, "Motor_L", 4, 20, 16, 6, {0.1, 0.6}},
    {4, "Motor_R", 15, 20, 16, 6, {0.2, 0.5}},
    {5, "Frontal_L", 4, 24, 4, 5, {-0.4, 0.3}},
    {6, "Frontal_R", 15, 24, 4, 5, {0.4, -0.2}},
    {7, "Parietal_L", 5, 5, 17, 4, {0.3, 0.3}},
    {9, "Parietal_R", 16, 5, 17, 4, {0.0, 0.4}},
}};
// Edges whose regions share an extra component in patients (one component per edge). They form
// one connected path through four regions, so a network-based statistic finds them as a single
// component rather than as three isolated edges.
constexpr std::array<std::array<int, 2>, 3> PlantedEdges = {{{0, 2}, {2, 5}, {5, 7}}};
// Coupled during "faces" only, in every subject.
constexpr std::array<int, 2> ConditionEdge = {4, 6};
// Its square, 0.36, is the variance that a coupled edge adds to each of its two regions.
constexpr double Coupling = 0.6;        // amplitude of the extra component
constexpr double ConfoundLoading = 0.5; // trans_x added to every voxel, in signal units
constexpr double VoxelNoise = 0.5;
constexpr double Drift = 1.0;        // linear drift over the run, signal units
constexpr double SignalScale = 20.0; // signal units to image intensity

// Blocks of 10 volumes every 15 volumes from volume 5, alternating faces / houses.
constexpr int BlockStart = 5, BlockLength = 10, BlockCycle = 15;

// Volumes 5..14 form block 0 (faces), 20..29 block 1 (houses) and 35..44 block 2 (faces), while
// 15..19 fall between blocks. A block counts only if it ends within the run. Block 9 (140..149)
// fits and is houses, so the last faces block is block 8 (125..134), which gives 50 faces volumes
// in all.
bool isFaces(int volume)
{
    if (volume < BlockStart)
        return false;
    const int block = (volume - BlockStart) / BlockCycle;
    const int within = (volume - BlockStart) % BlockCycle;
    return within < BlockLength && block % 2 == 0 && BlockStart + block * BlockCycle + BlockLength <= Volumes;
}

// Zero-pads to two digits: 5 gives "05" and 12 gives "12".
std::string subjectLabel(int subject)
{
    const std::string digits = std::to_string(subject);
    return subject < 10 ? "0" + digits : digits;
}

bool isPatient(int subject)
{
    return subject > SubjectsPerGroup;
}

// Atlas voxel (nearest neighbour) of the centre of BOLD voxel (i, j, k).
Grid atlasVoxelOf(int64_t i, int64_t j, int64_t k)
{
    Grid result{};
    for (int row = 0; row < 3; ++row) {
        // World coordinate of the voxel centre along this axis. For example, BOLD i = 5 gives x =
        // 10.5 and atlas (10.5 + 26) / 2 = 18.25, which rounds to 18. That lies inside
        // Occipital_R's range 15..20, because the x axis is flipped.
        const double world = BoldAffine[row][0] * double(i) + BoldAffine[row][1] * double(j) +
                             BoldAffine[row][2] * double(k) + BoldAffine[row][3];
        // The atlas affine is diagonal.
        result[size_t(row)] = std::llround((world - AtlasAffine[row][3]) / AtlasAffine[row][row]);
    }
    return result;
}

// Position in Regions (not the label value) of the first box that holds atlas voxel v, or -1 for
// background.
int regionAtAtlasVoxel(const Grid& v)
{
    for (int r = 0; r < RegionCount; ++r) {
        const Region& g = Regions[size_t(r)];
        if (v[0] >= g.a0 && v[0] < g.a0 + g.size && v[1] >= g.b0 && v[1] < g.b0 + g.size && v[2] >= g.c0 &&
            v[2] < g.c0 + g.size)
            return r;
    }
    return -1;
}

struct NiftiDeleter
{
    void operator()(nifti_image* nim) const { nifti_image_free(nim); }
};
using NiftiPtr = std::unique_ptr<nifti_image, NiftiDeleter>;

// Allocates the image with its data (the third argument to nifti_make_new_nim) and sets voxel
// size, TR and units. It writes the same affine as sform and qform, together with their inverses
// and the quaternion form, so that readers using either transform place voxels identically.
// Returns null if allocation fails; callers check.
NiftiPtr makeImage(const Grid& grid, int64_t volumes, int datatype, const double (&affine)[3][4], double spacing,
                   double tr)
{
    // dims[0] is the rank: 3 for a single volume and 4 otherwise. The trailing 1s fill dims 5..7.
    const int64_t dims[8] = {volumes > 1 ? 4 : 3, grid[0], grid[1], grid[2], volumes, 1, 1, 1};
    NiftiPtr nim(nifti_make_new_nim(dims, datatype, 1));
    if (!nim)
        return nim;
    nim->dx = nim->dy = nim->dz = spacing;
    nim->pixdim[1] = nim->pixdim[2] = nim->pixdim[3] = spacing;
    if (volumes > 1)
        nim->dt = nim->pixdim[4] = tr;
    nim->xyz_units = NIFTI_UNITS_MM;
    nim->time_units = NIFTI_UNITS_SEC;
    nifti_dmat44 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = affine[r][c];
    m.m[3][3] = 1.0;
    nim->sform_code = nim->qform_code = NIFTI_XFORM_SCANNER_ANAT;
    nim->sto_xyz = nim->qto_xyz = m;
    nim->sto_ijk = nim->qto_ijk = nifti_dmat44_inverse(m);
    double dx = 0, dy = 0, dz = 0;
    // The flipped x axis of BoldAffine has a negative determinant, which comes out as qfac = -1.
    // NIfTI stores that value in pixdim[0].
    nifti_dmat44_to_quatern(m, &nim->quatern_b, &nim->quatern_c, &nim->quatern_d, &nim->qoffset_x, &nim->qoffset_y,
                            &nim->qoffset_z, &dx, &dy, &dz, &nim->qfac);
    nim->pixdim[0] = nim->qfac;
    return nim;
}

// The library (3.0.1) truncates a single-file NIfTI-2 after its header when it opens the
// same file again for the data, so that file is written here: the library's own header
// conversion, the 4-byte extension flag, the data.
bool writeNifti2(const nifti_image* nim, const fs::path& path, bool gz, std::string* error)
{
    static_assert(sizeof(nifti_2_header) == 540, "NIfTI-2 header layout");
    nifti_2_header header{};
    if (nifti_convert_nim2n2hdr(nim, &header) != 0) {
        *error = "Cannot convert the header of " + path.string();
        return false;
    }
    // The data starts right after the 540-byte header and the 4-byte extension flag: 540 + 4 =
    // 544.
    header.vox_offset = 544;
    std::memcpy(header.magic, "n+2\0\r\n\032\n", 8);
    // An all-zero flag means that no header extensions follow.
    const char extension[4] = {0, 0, 0, 0};
    const auto bytes = size_t(nim->nvox) * size_t(nim->nbyper);
    // "wb1" compresses at level 1, while "wbT" writes plain bytes through the same gz calls, so
    // .nii and .nii.gz files share one path.
    gzFile file = gzopen(path.c_str(), gz ? "wb1" : "wbT");
    bool ok = file != nullptr;
    if (ok) {
        // The chain stops at the first short write.
        ok = gzwrite(file, &header, sizeof header) == int(sizeof header) &&
             gzwrite(file, extension, sizeof extension) == int(sizeof extension) &&
             gzwrite(file, nim->data, unsigned(bytes)) == int(bytes);
        // gzclose runs even after a failed write, so the handle is always released. Its result can
        // only turn success into failure.
        ok = gzclose(file) == Z_OK && ok;
    }
    if (!ok)
        *error = "Cannot write " + path.string();
    return ok;
}

// Writes the image as NIfTI-1 through the library, or as NIfTI-2 through writeNifti2, and then
// confirms the file by reading its header back.
bool writeImage(nifti_image* nim, const fs::path& path, bool nifti2, std::string* error)
{
    if (nifti_set_filenames(nim, path.c_str(), 0, 1) != 0) {
        *error = "Cannot name " + path.string();
        return false;
    }
    std::error_code ec;
    // Any old file is removed first, so the exists check below cannot pass on a stale file.
    fs::remove(path, ec);
    // Level-1 gzip: the demo's noise does not compress, and the tests write it often.
    const bool gz = path.extension() == ".gz";
    if (nifti2) {
        if (!writeNifti2(nim, path, gz, error))
            return false;
    } else {
        nifti_image_write_hdr_img(nim, 1, gz ? "wb1" : "wb");
    }
    // The library reports failures only on stderr: read the header back.
    const NiftiPtr back(fs::exists(path, ec) ? nifti_image_read(path.c_str(), 0) : nullptr);
    // Only the header is read (second argument 0). Its voxel count and datatype must match the
    // image that was meant to be written.
    if (!back || back->nvox != nim->nvox || back->datatype != nim->datatype) {
        *error = "Cannot write " + path.string();
        return false;
    }
    return true;
}

// close() flushes before the stream state is checked, so a failure in the final write still
// counts.
bool writeText(const fs::path& path, const std::string& text, std::string* error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        *error = "Cannot write " + path.string();
        return false;
    }
    return true;
}

bool writeJson(const fs::path& path, const nlohmann::json& json, std::string* error)
{
    return writeText(path, json.dump(2) + "\n", error);
}

// %.10g keeps at most ten significant digits and drops trailing zeros, so 10.0 prints as "10" and
// 12.5 as "12.5".
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Population correlation of the latent region signals, for one group, when a fraction
// `facesShare` of the volumes lies in "faces" blocks.
std::vector<std::vector<double>> truthCorrelation(bool patient, double facesShare)
{
    // Each latent signal starts with unit variance, because the own-noise weight makes the factor
    // terms and the own noise sum to 1.
    std::vector<double> variance(RegionCount, 1.0);
    std::vector<std::vector<double>> cov(RegionCount, std::vector<double>(RegionCount, 0.0));
    // The off-diagonal covariance from the shared factors is the dot product of the two regions'
    // loadings. For example, Occipital_L and Occipital_R give 0.7*0.6 + 0.1*0.2 = 0.44.
    for (int a = 0; a < RegionCount; ++a)
        for (int b = 0; b < RegionCount; ++b)
            cov[size_t(a)][size_t(b)] = a == b ? 1.0
                                               : Regions[size_t(a)].loading[0] * Regions[size_t(b)].loading[0] +
                                                     Regions[size_t(a)].loading[1] * Regions[size_t(b)].loading[1];
    const double c2 = Coupling * Coupling;
    // Both regions of an edge gain Coupling² of variance whether or not the component is shared.
    // Only the shared fraction adds to their covariance, which mirrors latentSignals, where
    // controls get independent draws of the same size.
    auto couple = [&](int a, int b, double share) {
        variance[size_t(a)] += c2;
        variance[size_t(b)] += c2;
        cov[size_t(a)][size_t(b)] += share * c2;
        cov[size_t(b)][size_t(a)] += share * c2;
    };
    for (const auto& e : PlantedEdges)
        couple(e[0], e[1], patient ? 1.0 : 0.0);
    couple(ConditionEdge[0], ConditionEdge[1], facesShare);
    // The diagonal is replaced by the accumulated variance, so it becomes 1 after normalising.
    for (int a = 0; a < RegionCount; ++a)
        cov[size_t(a)][size_t(a)] = variance[size_t(a)];
    std::vector<std::vector<double>> r(RegionCount, std::vector<double>(RegionCount));
    for (int a = 0; a < RegionCount; ++a)
        for (int b = 0; b < RegionCount; ++b)
            r[size_t(a)][size_t(b)] = cov[size_t(a)][size_t(b)] / std::sqrt(variance[size_t(a)] * variance[size_t(b)]);
    return r;
}

// Latent region signals (Volumes x RegionCount, row-major) and the two motion traces.
struct SubjectSignals
{
    std::vector<double> region;
    // Each trace has Volumes entries. Only transX enters the region signals; rotZ goes only to the
    // confounds table.
    std::vector<double> transX, rotZ;
};

// All values come from rng in a fixed order: the two walks first, then for each volume the two
// factors, the noise of each region and the coupling draws. Reordering any draw changes every
// value generated after it.
SubjectSignals latentSignals(int subject, std::mt19937_64& rng)
{
    std::normal_distribution<double> normal;
    SubjectSignals s;
    s.region.assign(size_t(Volumes) * RegionCount, 0.0);
    // Motion: centred random walks scaled to unit standard deviation.
    auto walk = [&] {
        std::vector<double> w(Volumes);
        double x = 0.0, sum = 0.0, sq = 0.0;
        for (double& v : w) {
            x += normal(rng);
            v = x;
            sum += x;
        }
        const double mean = sum / Volumes;
        for (double& v : w) {
            v -= mean;
            sq += v * v;
        }
        // Uses the population standard deviation (dividing by Volumes), so each trace ends with
        // mean 0 and variance exactly 1.
        const double sd = std::sqrt(sq / Volumes);
        for (double& v : w)
            v /= sd;
        return w;
    };
    s.transX = walk();
    s.rotZ = walk();
    // Odd subjects drift upward and even subjects downward.
    const double drift = (subject % 2 ? 1.0 : -1.0) * Drift;
    for (int t = 0; t < Volumes; ++t) {
        double* row = &s.region[size_t(t) * RegionCount];
        const double f0 = normal(rng), f1 = normal(rng);
        for (int r = 0; r < RegionCount; ++r) {
            const Region& g = Regions[size_t(r)];
            // For loadings 0.7 and 0.1 this gives sqrt(1 - 0.5) ≈ 0.707.
            const double own = std::sqrt(1.0 - g.loading[0] * g.loading[0] - g.loading[1] * g.loading[1]);
            row[r] = g.loading[0] * f0 + g.loading[1] * f1 + own * normal(rng);
        }
        // When shared, one draw goes to both regions and gives covariance Coupling². Otherwise
        // each region gets its own draw of the same size, so the variances stay identical and only
        // the correlation differs.
        auto couple = [&](int a, int b, bool shared) {
            if (shared) {
                const double z = Coupling * normal(rng);
                row[a] += z;
                row[b] += z;
            } else {
                row[a] += Coupling * normal(rng);
                row[b] += Coupling * normal(rng);
            }
        };
        for (const auto& e : PlantedEdges)
            couple(e[0], e[1], isPatient(subject));
        couple(ConditionEdge[0], ConditionEdge[1], isFaces(t));
        // The same confound and drift are added to every region. The drift term runs from
        // -0.5*drift at t = 0 to +0.5*drift at the last volume. Neither term is part of
        // truthCorrelation.
        for (int r = 0; r < RegionCount; ++r)
            row[r] += ConfoundLoading * s.transX[size_t(t)] + drift * (double(t) / (Volumes - 1) - 0.5);
    }
    return s;
}

} // namespace

// The work runs in this order: directories, atlas and table, BOLD-voxel ownership, top-level
// files, one pass per subject, then the ground truth. Any failure returns false at once with error
// set, leaving already written files in place and *result untouched.
bool generateBids(const std::string& dirPath, BidsResult* result, std::string* error)
{
    std::string localError;
    // A null error pointer is redirected to a local string, so every failure path can assign to
    // *error.
    if (!error)
        error = &localError;
    const fs::path dir(dirPath);
    const fs::path bids = dir / "bids";
    const fs::path atlasDir = dir / "atlas";
    std::error_code ec;
    // Errors from create_directories are ignored; the is_directory check below decides success.
    fs::create_directories(bids, ec);
    fs::create_directories(atlasDir, ec);
    if (!fs::is_directory(bids) || !fs::is_directory(atlasDir)) {
        *error = "Cannot create " + bids.string();
        return false;
    }
    BidsResult r;
    r.bids = bids.string();
    r.atlas = (atlasDir / "atlas-demo_dseg.nii.gz").string();
    r.labels = (atlasDir / "atlas-demo_dseg.tsv").string();
    r.truth = (dir / "ground_truth.json").string();

    // Atlas and its table.
    {
        // A single volume of int16 labels; the TR is unused.
        NiftiPtr atlas = makeImage(AtlasGrid, 1, DT_INT16, AtlasAffine, 2.0, 0.0);
        if (!atlas) {
            *error = "Cannot allocate the atlas";
            return false;
        }
        auto* labels = static_cast<int16_t*>(atlas->data);
        for (int64_t c = 0; c < AtlasGrid[2]; ++c)
            for (int64_t b = 0; b < AtlasGrid[1]; ++b)
                for (int64_t a = 0; a < AtlasGrid[0]; ++a) {
                    const int region = regionAtAtlasVoxel({a, b, c});
                    // x varies fastest, which is the NIfTI voxel order. Label 0 is background.
                    labels[a + AtlasGrid[0] * (b + AtlasGrid[1] * c)] =
                        int16_t(region < 0 ? 0 : Regions[size_t(region)].index);
                }
        // Always NIfTI-1; the .gz name makes writeImage compress the file.
        if (!writeImage(atlas.get(), r.atlas, false, error))
            return false;
        // The rows list label values, so label 8 is absent here just as it is in the image.
        std::string table = "index\tname\n";
        for (const Region& g : Regions)
            table += std::to_string(g.index) + "\t" + g.name + "\n";
        if (!writeText(r.labels, table, error))
            return false;
    }

    // Which region each BOLD voxel feeds (-1: none), through the two affines.
    const int64_t voxels = BoldGrid[0] * BoldGrid[1] * BoldGrid[2];
    std::vector<int> owner(static_cast<size_t>(voxels), -1);
    std::vector<int> voxelCount(RegionCount, 0);
    for (int64_t k = 0; k < BoldGrid[2]; ++k)
        for (int64_t j = 0; j < BoldGrid[1]; ++j)
            for (int64_t i = 0; i < BoldGrid[0]; ++i) {
                const Grid a = atlasVoxelOf(i, j, k);
                const int region = regionAtAtlasVoxel(a);
                owner[size_t(i + BoldGrid[0] * (j + BoldGrid[1] * k))] = region;
                if (region >= 0)
                    ++voxelCount[size_t(region)];
            }
    // A region whose box catches no BOLD voxel centre would have no signal at all, so generation
    // stops.
    for (int v : voxelCount)
        if (v == 0) {
            *error = "A demo region has no BOLD voxel";
            return false;
        }

    // Top-level files.
    nlohmann::json description = {{"Name", "Varnholt demo: two groups, one block-design task"},
                                  {"BIDSVersion", "1.8.0"},
                                  {"DatasetType", "raw"},
                                  {"License", "CC0"},
                                  {"GeneratedBy", {{{"Name", "varnholt-demodata"}}}}};
    if (!writeJson(bids / "dataset_description.json", description, error))
        return false;
    // The task's TR for every run, unless a run's own sidecar says otherwise.
    if (!writeJson(bids / (std::string("task-") + Task + "_bold.json"), {{"TaskName", Task}, {"RepetitionTime", Tr}},
                   error))
        return false;
    std::string participants = "participant_id\tgroup\tage\tsex\n";
    // Ages use their own fixed seed, so they do not depend on the subject streams.
    std::mt19937_64 demographics(77);
    std::uniform_int_distribution<int> age(21, 64);
    const int subjects = 2 * SubjectsPerGroup;
    // Every third subject (3, 6, ...) is M and all others are F.
    for (int s = 1; s <= subjects; ++s)
        participants += "sub-" + subjectLabel(s) + "\t" + (isPatient(s) ? "patient" : "control") + "\t" +
                        std::to_string(age(demographics)) + "\t" + (s % 3 ? "F" : "M") + "\n";
    if (!writeText(bids / "participants.tsv", participants, error))
        return false;

    for (int s = 1; s <= subjects; ++s) {
        const std::string label = subjectLabel(s);
        const fs::path func = bids / ("sub-" + label) / "func";
        fs::create_directories(func, ec);
        if (!fs::is_directory(func)) {
            *error = "Cannot create " + func.string();
            return false;
        }
        const std::string stem = "sub-" + label + "_task-" + Task;
        const double tr = s == OwnTrSubject ? OwnTr : Tr;

        // Each subject has its own seed, so its data does not depend on how many draws the other
        // subjects used.
        std::mt19937_64 rng(0x5eed0000u + unsigned(s));
        std::normal_distribution<double> normal;
        std::uniform_real_distribution<double> uniform;
        // The latent signals are drawn first, then the baselines, then the voxel noise, all from
        // this one stream.
        const SubjectSignals signals = latentSignals(s, rng);

        const bool int16 = s == Int16Subject;
        NiftiPtr bold = makeImage(BoldGrid, Volumes, int16 ? DT_INT16 : DT_FLOAT32, BoldAffine, 3.0, tr);
        if (!bold) {
            *error = "Cannot allocate a BOLD image";
            return false;
        }
        // Readers decode a stored value as 0.05 * stored + 550.
        if (int16) {
            bold->scl_slope = Int16Slope;
            bold->scl_inter = Int16Inter;
        }
        // The baseline is uniform in 500..600 per voxel and constant over time.
        std::vector<double> baseline(static_cast<size_t>(voxels));
        for (double& b : baseline)
            b = 500.0 + 100.0 * uniform(rng);
        for (int t = 0; t < Volumes; ++t) {
            const double* latent = &signals.region[size_t(t) * RegionCount];
            const double motion = ConfoundLoading * signals.transX[size_t(t)];
            // Voxels outside every region carry only the confound plus noise, so they still follow
            // trans_x.
            for (int64_t v = 0; v < voxels; ++v) {
                const int region = owner[size_t(v)];
                const double signal = region >= 0 ? latent[region] : motion;
                // For example, baseline 550, signal 1.0 and a noise draw of 0 give 570, which is
                // stored as int16 round((570 - 550) / 0.05) = 400.
                const double value = baseline[size_t(v)] + SignalScale * (signal + VoxelNoise * normal(rng));
                // Each volume is one contiguous block of `voxels` values, which is the 4-D NIfTI
                // order.
                const size_t at = size_t(v + voxels * t);
                if (int16)
                    static_cast<int16_t*>(bold->data)[at] = int16_t(std::lround((value - Int16Inter) / Int16Slope));
                else
                    static_cast<float*>(bold->data)[at] = float(value);
            }
        }
        const fs::path boldPath = func / (stem + (s == PlainNiiSubject ? "_bold.nii" : "_bold.nii.gz"));
        // Only Nifti2Subject goes through writeNifti2.
        if (!writeImage(bold.get(), boldPath, s == Nifti2Subject, error))
            return false;
        r.runs.push_back(boldPath.string());

        nlohmann::json sidecar = {{"TaskName", Task}, {"SkullStripped", false}};
        // Only OwnTrSubject repeats RepetitionTime, which overrides the task-level 2.0 s.
        if (s == OwnTrSubject)
            sidecar["RepetitionTime"] = OwnTr;
        if (!writeJson(func / (stem + "_bold.json"), sidecar, error))
            return false;

        std::string events = "onset\tduration\ttrial_type\n";
        // Onsets and durations are in seconds from this subject's TR. With TR 2.0 the first block
        // starts at 10 and lasts 20; for subject 5 (TR 2.5) these become 12.5 and 25. The stop
        // condition matches isFaces, so both end with block 9.
        for (int start = BlockStart, block = 0; start + BlockLength <= Volumes; start += BlockCycle, ++block)
            events +=
                number(start * tr) + "\t" + number(BlockLength * tr) + "\t" + (block % 2 ? "houses" : "faces") + "\n";
        if (!writeText(func / (stem + "_events.tsv"), events, error))
            return false;

        // Confounds as a preprocessing pipeline writes them: the displacement has no
        // value for the first volume.
        std::ostringstream confounds;
        confounds << "trans_x\trot_z\tframewise_displacement\n";
        for (int t = 0; t < Volumes; ++t) {
            confounds << number(signals.transX[size_t(t)]) << '\t' << number(signals.rotZ[size_t(t)]) << '\t';
            if (t == 0)
                confounds << "n/a";
            else
                confounds << number(std::abs(signals.transX[size_t(t)] - signals.transX[size_t(t) - 1]));
            confounds << '\n';
        }
        if (!writeText(func / (stem + "_desc-confounds_timeseries.tsv"), confounds.str(), error))
            return false;
    }

    // Ground truth.
    int facesVolumes = 0;
    // Counts 50 for the 150-volume run.
    for (int t = 0; t < Volumes; ++t)
        facesVolumes += isFaces(t) ? 1 : 0;
    nlohmann::json truth;
    truth["regions"] = nlohmann::json::array();
    for (int g = 0; g < RegionCount; ++g)
        truth["regions"].push_back({{"index", Regions[size_t(g)].index},
                                    {"name", Regions[size_t(g)].name},
                                    {"bold_voxels", voxelCount[size_t(g)]}});
    for (int s = 1; s <= subjects; ++s)
        truth["groups"][isPatient(s) ? "patient" : "control"].push_back(subjectLabel(s));
    for (const auto& e : PlantedEdges)
        truth["planted_edges"].push_back({Regions[size_t(e[0])].name, Regions[size_t(e[1])].name});
    truth["condition_edge"] = {
        {"regions", {Regions[size_t(ConditionEdge[0])].name, Regions[size_t(ConditionEdge[1])].name}},
        {"coupled_during", "faces"}};
    truth["repetition_time"] = {{"default", Tr}, {"sub-" + subjectLabel(OwnTrSubject), OwnTr}};
    truth["volumes"] = Volumes;
    truth["faces_volumes"] = facesVolumes;
    truth["confound"] = {{"column", "trans_x"}, {"loading", ConfoundLoading}};
    truth["linear_drift"] = Drift;
    truth["voxel_noise"] = VoxelNoise;
    truth["special_runs"] = {{"nii", "sub-" + subjectLabel(PlainNiiSubject)},
                             {"int16_scaled", "sub-" + subjectLabel(Int16Subject)},
                             {"nifti2", "sub-" + subjectLabel(Nifti2Subject)},
                             {"own_repetition_time", "sub-" + subjectLabel(OwnTrSubject)}};
    // 50 / 150 gives the run-wide fraction, one third, during which the condition edge is coupled.
    const double share = double(facesVolumes) / Volumes;
    truth["correlation_note"] = "Population Pearson correlation of the latent region signals, rows and columns in "
                                "dseg order; the images add the trans_x confound, a linear drift and voxel noise.";
    // Each group gets three matrices: the whole run with the faces fraction, faces alone with full
    // coupling, and houses alone with none.
    for (const bool patient : {false, true}) {
        const char* group = patient ? "patient" : "control";
        truth["correlation"][group]["run"] = truthCorrelation(patient, share);
        truth["correlation"][group]["faces"] = truthCorrelation(patient, 1.0);
        truth["correlation"][group]["houses"] = truthCorrelation(patient, 0.0);
    }
    if (!writeJson(r.truth, truth, error))
        return false;
    if (result)
        *result = r;
    return true;
}

} // namespace demodata
