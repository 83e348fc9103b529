/*
 * Writes a demo dataset in the morvane formats: a 256-voxel cubic anatomy, a block protocol, a CSV
 * of the design's factor correlation, and, for each subject, a VTC run, a VOI file and a CSV of
 * that subject's noise-free region correlations. Regions are boxes of 1 mm offsets from
 * XStart/YStart/ZStart, rounded onto a functional grid of BoxVoxels per axis at Resolution.
 * generate first builds the map from functional voxels to regions and rejects any overlap. It then
 * draws latent series for each subject, fills the VTC from them and lists each region's anatomical
 * voxels in the VOI. Subjects differ in data type, VOI reference space and protocol link.
 * parseCommandLine and usage handle the tool's arguments.
 */
#include "demodata.h"

#include "hostfiles.h"

#include <QDir>
#include <QSaveFile>
#include <QTextStream>

#include <array>
#include <cmath>
#include <random>

namespace demodata {

namespace {

// A region as a cuboid of 1 mm anatomical voxels, given as offsets from the box start.
struct RegionShape
{
    const char* name;
    // A box with an upper bound below its lower bound, as "Empty probe" has, contains no voxels:
    // every loop over it runs zero times.
    int x0, x1, y0, y1, z0, z1; // inclusive
};

// Offsets are chosen so that no two regions share a functional voxel; "Parietal edge"
// runs past the box's far x face (offsets above 70 round to functional x >= 24).
constexpr std::array<RegionShape, 8> Regions = {{
    {"Visual L", 6, 11, 6, 11, 6, 11},
    {"Visual R", 48, 53, 6, 11, 6, 11},
    {"Motor L", 12, 18, 36, 41, 30, 35},
    {"Motor R", 45, 51, 36, 41, 30, 35},
    {"Empty probe", 0, -1, 0, -1, 0, -1},
    {"Prefrontal", 27, 35, 54, 59, 18, 22},
    {"Parietal edge", 60, 77, 24, 29, 45, 50},
    {"Thalamus", 30, 34, 27, 31, 27, 31},
}};
// Position of the empty region in Regions. It has no signal, so the signal index of every later
// region is one less than its position.
constexpr int EmptyRegion = 4;
constexpr int PartlyOutsideRegion = 6;

// Two-factor design for the seven non-empty regions (file order, empty one left out):
// latent = loadings . factors + sqrt(1 - |loadings|^2) * own noise, unit variance.
constexpr int Signals = 7;
// Rows 0-3 belong to positions 0-3 and rows 4-6 to positions 5-7.
constexpr double Loadings[Signals][2] = {{0.8, 0.1},  {0.75, 0.2}, {0.1, 0.8}, {0.2, 0.7},
                                         {-0.5, 0.4}, {0.5, -0.3}, {0.3, 0.3}};
// Response to the "Task" blocks, in units of the latent signal.
constexpr double BlockResponse[Signals] = {0.8, 0.8, 0.6, 0.6, -0.4, 0.0, 0.3};
constexpr double VoxelNoise = 0.4;
// Rest and task alternate every 20 volumes: counting from 0, volumes 0..19 are rest and 20..39 are
// task.
constexpr int BlockLength = 20;

// floor(x + 0.5) rounds half upward, so an offset exactly midway between two functional voxel
// centres goes to the higher index.
int functionalIndex(int offset)
{
    return static_cast<int>(std::floor(offset / double(Resolution) + 0.5));
}

// Voxels that round outside the functional box are dropped from the owner map, which is how the
// partly outside region loses part of its extent in the VTC. The VOI still lists every one of its
// voxels.
bool inBox(int offset)
{
    const int i = functionalIndex(offset);
    return i >= 0 && i < BoxVoxels;
}

// Volumes count from 1 here: rest 1..20, task 21..40 and a cue at 18, repeated every 40 volumes
// while a cycle starts within Volumes.
morvane::ProtocolData makeProtocol()
{
    morvane::ProtocolData prt;
    prt.experimentName = QStringLiteral("Demo blocks");
    prt.timeResolution = 1;
    morvane::ProtocolCondition rest{QStringLiteral("Rest"), {}, {}};
    morvane::ProtocolCondition task{QStringLiteral("Task"), {}, {}};
    morvane::ProtocolCondition cue{QStringLiteral("Cue"), {}, {}};
    for (int start = 1; start <= Volumes; start += 2 * BlockLength) {
        rest.starts.push_back(start);
        rest.ends.push_back(start + BlockLength - 1);
        task.starts.push_back(start + BlockLength);
        task.ends.push_back(start + 2 * BlockLength - 1);
        // A zero-length cue shortly before each task block.
        cue.starts.push_back(start + BlockLength - 3);
        cue.ends.push_back(start + BlockLength - 3);
    }
    prt.conditions = {rest, task, cue};
    return prt;
}

bool isTask(int volume) // volume counted from 0
{
    // Counting from 0, volumes 20..39 fall in block 1 and are task, matching the protocol's 21..40
    // counted from 1.
    return (volume / BlockLength) % 2 == 1;
}

bool writeCsv(const QString& path, const QStringList& names, const std::vector<std::vector<double>>& m, QString* error)
{
    // QSaveFile writes to a temporary file, and commit replaces path only if every write
    // succeeded, so a failure leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    QTextStream out(&file);
    out << "region";
    for (const QString& n : names)
        out << ',' << n;
    out << '\n';
    for (size_t i = 0; i < m.size(); ++i) {
        // names must have at least as many entries as m has rows.
        out << names[int(i)];
        for (double v : m[i])
            out << ',' << QString::number(v, 'f', 6);
        out << '\n';
    }
    out.flush();
    if (!file.commit()) {
        *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    return true;
}

// Sample Pearson correlation of every pair of series; all series must have the same length. The
// diagonal comes out as 1 up to rounding.
std::vector<std::vector<double>> correlation(const std::vector<std::vector<double>>& series)
{
    const size_t n = series.size();
    std::vector<std::vector<double>> r(n, std::vector<double>(n, 0.0));
    std::vector<double> mean(n, 0.0), norm(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        for (double v : series[i])
            mean[i] += v;
        mean[i] /= double(series[i].size());
        for (double v : series[i])
            norm[i] += (v - mean[i]) * (v - mean[i]);
        norm[i] = std::sqrt(norm[i]);
    }
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            double s = 0.0;
            for (size_t t = 0; t < series[i].size(); ++t)
                s += (series[i][t] - mean[i]) * (series[j][t] - mean[j]);
            r[i][j] = s / (norm[i] * norm[j]);
        }
    }
    return r;
}

} // namespace

// A null error pointer is redirected to a local string. Each failure returns false at once with
// error set; *result is filled only after every file is written.
bool generate(const QString& dirPath, Result* result, QString* error)
{
    QString localError;
    if (!error)
        error = &localError;
    QDir dir(dirPath);
    if (!dir.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("Cannot create %1").arg(dirPath);
        return false;
    }
    Result r;
    r.vmr = dir.filePath(QStringLiteral("anatomy.vmr"));
    r.protocol = dir.filePath(QStringLiteral("protocol.prt"));
    r.design = dir.filePath(QStringLiteral("design_correlation.csv"));
    r.emptyRegion = EmptyRegion;
    r.partlyOutsideRegion = PartlyOutsideRegion;
    QStringList signalNames;
    // regionNames keeps all eight names, while signalNames leaves out the empty one so that its
    // entries line up with the rows of Loadings.
    for (size_t i = 0; i < Regions.size(); ++i) {
        r.regionNames << QString::fromLatin1(Regions[i].name);
        if (int(i) != EmptyRegion)
            signalNames << QString::fromLatin1(Regions[i].name);
    }

    if (!morvane::writeVmrFile(r.vmr, 256, 256, 256, error) ||
        !morvane::writePrtFile(r.protocol, makeProtocol(), error))
        return false;

    // This holds only the factor part, without the block response. For example, Visual L with
    // Visual R gives 0.8*0.75 + 0.1*0.2 = 0.62.
    std::vector<std::vector<double>> design(Signals, std::vector<double>(Signals));
    for (int i = 0; i < Signals; ++i)
        for (int j = 0; j < Signals; ++j)
            design[size_t(i)][size_t(j)] =
                i == j ? 1.0 : Loadings[i][0] * Loadings[j][0] + Loadings[i][1] * Loadings[j][1];
    if (!writeCsv(r.design, signalNames, design, error))
        return false;

    // Functional voxel -> region (or -1), checked for overlaps.
    const int boxSize = BoxVoxels * BoxVoxels * BoxVoxels;
    std::vector<int> owner(size_t(boxSize), -1);
    // Each 1 mm voxel of a box is rounded to its functional voxel. A functional voxel reached by
    // two different regions stops generation.
    for (size_t i = 0; i < Regions.size(); ++i) {
        const RegionShape& s = Regions[i];
        for (int z = s.z0; z <= s.z1; ++z)
            for (int y = s.y0; y <= s.y1; ++y)
                for (int x = s.x0; x <= s.x1; ++x) {
                    if (!inBox(x) || !inBox(y) || !inBox(z))
                        continue;
                    // x varies fastest, then y, then z.
                    const size_t v = size_t(functionalIndex(z) * BoxVoxels * BoxVoxels +
                                            functionalIndex(y) * BoxVoxels + functionalIndex(x));
                    if (owner[v] >= 0 && owner[v] != int(i)) {
                        *error = QStringLiteral("Demo regions overlap");
                        return false;
                    }
                    owner[v] = int(i);
                }
    }

    for (int subject = 0; subject < SubjectCount; ++subject) {
        SubjectFiles files;
        const QString stem = QStringLiteral("subject%1").arg(subject + 1);
        files.vtc = dir.filePath(stem + QStringLiteral(".vtc"));
        files.voi = dir.filePath(stem + QStringLiteral(".voi"));
        files.truth = dir.filePath(stem + QStringLiteral("_truth.csv"));
        // Subject 2 (index 1) stores int16. Subject 1 uses reference space 2 and links the
        // protocol, while all other subjects use space 3.
        files.int16 = subject == 1;
        files.referenceSpace = subject == 0 ? 2 : 3;
        files.linksProtocol = subject == 0;

        // A fixed seed per subject, so every run of the tool writes the same values.
        std::mt19937 rng(static_cast<unsigned>(1000 + subject));
        std::normal_distribution<double> normal;

        // Noise-free region series.
        std::vector<std::vector<double>> series(Signals, std::vector<double>(Volumes));
        // Unlike design_correlation, these series include the task block response, so the truth
        // CSV reflects both the factors and the blocks.
        for (int t = 0; t < Volumes; ++t) {
            const double f0 = normal(rng), f1 = normal(rng);
            for (int k = 0; k < Signals; ++k) {
                const double own = std::sqrt(1.0 - Loadings[k][0] * Loadings[k][0] - Loadings[k][1] * Loadings[k][1]);
                series[size_t(k)][size_t(t)] = Loadings[k][0] * f0 + Loadings[k][1] * f1 + own * normal(rng) +
                                               (isTask(t) ? BlockResponse[k] : 0.0);
            }
        }
        // The truth is the sample correlation of the series before any voxel noise is added.
        if (!writeCsv(files.truth, signalNames, correlation(series), error))
            return false;

        morvane::VtcData vtc;
        vtc.volumes = Volumes;
        vtc.xStart = XStart;
        vtc.xEnd = XStart + BoxVoxels * Resolution;
        vtc.yStart = YStart;
        vtc.yEnd = YStart + BoxVoxels * Resolution;
        vtc.zStart = ZStart;
        vtc.zEnd = ZStart + BoxVoxels * Resolution;
        vtc.resolution = Resolution;
        // 1 goes with ints and 2 with floats; only the matching vector is filled.
        vtc.dataType = files.int16 ? 1 : 2;
        vtc.linkedProtocol = files.linksProtocol ? QStringLiteral("protocol.prt") : QString();
        const size_t elements = size_t(boxSize) * Volumes;
        if (files.int16)
            vtc.ints.resize(elements);
        else
            vtc.floats.resize(elements);
        for (int v = 0; v < boxSize; ++v) {
            const int region = owner[size_t(v)];
            // Positions past the empty region move down one signal: Prefrontal (position 5) reads
            // series 4 and Thalamus (position 7) reads series 6.
            const int signal = region < 0 ? -1 : (region > EmptyRegion ? region - 1 : region);
            for (int t = 0; t < Volumes; ++t) {
                // Voxels outside every region get pure noise, so only region voxels share a
                // signal.
                const double value =
                    signal < 0 ? normal(rng) : series[size_t(signal)][size_t(t)] + VoxelNoise * normal(rng);
                // Time varies fastest, so each voxel's Volumes values are contiguous.
                const size_t at = size_t(t) + size_t(Volumes) * size_t(v);
                // int16 runs store 1000 + 60*value, so a value of 1.5 gives 1090. Float runs store
                // 500 + 20*value.
                if (files.int16)
                    vtc.ints[at] = static_cast<int16_t>(std::lround(1000.0 + 60.0 * value));
                else
                    vtc.floats[at] = static_cast<float>(500.0 + 20.0 * value);
            }
        }
        if (!morvane::writeVtcFile(files.vtc, vtc, error))
            return false;

        morvane::VoiSet voi;
        voi.referenceSpace = files.referenceSpace;
        for (const RegionShape& s : Regions) {
            morvane::VoiRegion region;
            region.name = QString::fromLatin1(s.name);
            for (int z = s.z0; z <= s.z1; ++z)
                for (int y = s.y0; y <= s.y1; ++y)
                    for (int x = s.x0; x <= s.x1; ++x) {
                        const int a = XStart + x, b = YStart + y, c = ZStart + z;
                        // Reference spaces above 2 store each voxel as (128 - z, 128 - x, 128 - y)
                        // of its anatomical position. For example, (70, 80, 90) becomes (38, 58,
                        // 48).
                        if (files.referenceSpace > 2)
                            region.coords.insert(region.coords.end(), {128 - c, 128 - a, 128 - b});
                        else
                            region.coords.insert(region.coords.end(), {a, b, c});
                    }
            voi.regions.push_back(std::move(region));
        }
        if (!morvane::writeVoiFile(files.voi, voi, error))
            return false;
        r.subjects.push_back(files);
    }
    if (result)
        *result = r;
    return true;
}

QString usage()
{
    return QStringLiteral("usage: varnholt-demodata <outdir>\n"
                          "       varnholt-demodata --bids <dir>\n"
                          "       varnholt-demodata --help\n");
}

// Accepts exactly one of three forms: a lone help flag, --bids with a directory, or a single
// directory. Anything else sets problem, naming the first option word other than --bids if there
// is one, and "wrong arguments" otherwise. For example, "-x dir" gives "unknown option -x", and
// "--bids" alone gives "wrong arguments".
Command parseCommandLine(const QStringList& arguments)
{
    Command command;
    // A lone "-" is not an option, so it is accepted as a directory name.
    const auto isOption = [](const QString& word) { return word.startsWith(QLatin1Char('-')) && word.size() > 1; };
    if (arguments.size() == 1 && (arguments[0] == QLatin1String("--help") || arguments[0] == QLatin1String("-h"))) {
        command.kind = Command::Help;
    } else if (arguments.size() == 2 && arguments[0] == QLatin1String("--bids") && !isOption(arguments[1])) {
        command.kind = Command::Bids;
        command.dir = arguments[1];
    } else if (arguments.size() == 1 && !isOption(arguments[0])) {
        command.kind = Command::Demo;
        command.dir = arguments[0];
    } else {
        for (const QString& word : arguments) {
            if (isOption(word) && word != QLatin1String("--bids")) {
                command.problem = QStringLiteral("unknown option %1").arg(word);
                return command;
            }
        }
        command.problem = QStringLiteral("wrong arguments");
    }
    return command;
}

} // namespace demodata
