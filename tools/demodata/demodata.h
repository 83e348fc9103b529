#pragma once

// Demo data with a known answer: an anatomical document, three subjects' time courses
// and regions, and one protocol. Region signals are drawn from a fixed correlation
// design plus block responses; each voxel adds its own noise. Next to the data the
// generator writes, per subject, the correlation of the noise-free region signals, which
// a correlation estimated from the averaged regions should recover.

#include <QString>
#include <QStringList>

#include <vector>

namespace demodata {

constexpr int Volumes = 240;
constexpr int Resolution = 3;
constexpr int BoxVoxels = 24; // per axis, in VTC voxels
constexpr int XStart = 57, YStart = 52, ZStart = 59;
constexpr int SubjectCount = 3;

struct SubjectFiles
{
    QString vtc;
    QString voi;
    QString truth; // CSV: correlation of the noise-free signals of the non-empty regions
    bool int16 = false;
    int referenceSpace = 2;
    bool linksProtocol = false;
};

struct Result
{
    QString vmr;
    QString protocol;
    QString design; // CSV: the correlation design the latent signals are drawn from
    std::vector<SubjectFiles> subjects;
    QStringList regionNames; // every region in file order
    int emptyRegion = -1;    // index of the region without voxels
    int partlyOutsideRegion = -1;
};

// Writes everything into `dir` (created if needed). False with `error` set on failure.
bool generate(const QString& dir, Result* result, QString* error);

// What the command line (without the program name) asks for. A word starting with "-"
// is an option, never a folder name: an unknown one is refused rather than written into.
struct Command
{
    enum Kind { Demo, Bids, Help, Invalid };
    Kind kind = Invalid;
    QString dir;
    QString problem; // for Invalid
};
Command parseCommandLine(const QStringList& arguments);
QString usage();

} // namespace demodata
