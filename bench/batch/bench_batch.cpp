// The engine's input path on BOLD-sized data: reading a float32 series, averaging it over
// 100 and 400 labelled regions and correlating the regions, against the least any reader must
// do with the same file (read its bytes into a reused buffer; for .nii.gz, decompress it with
// zlib into a reused buffer), and against the usual Python route (nibabel load, per-volume
// labelled mean, correlation). Prints medians, ratios and the peak memory of a process that
// does only the engine's work, against the file size.
//
// bench_batch [DIR [REPEATS]]   (DIR default /tmp/varnholt-bench; inputs generated there once)

#include "labelimage.h"
#include "niftiimage.h"
#include "regionaverages.h"

#include <Eigen/Core>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Grid
{
    int nx, ny, nz, nt;
    std::string bold(const std::string& dir) const
    {
        return dir + "/bold_" + std::to_string(nx) + "x" + std::to_string(ny) + "x" + std::to_string(nz) + "x" +
               std::to_string(nt);
    }
    std::string atlas(const std::string& dir, int regions) const
    {
        return dir + "/atlas_" + std::to_string(nx) + "x" + std::to_string(ny) + "x" + std::to_string(nz) + "_" +
               std::to_string(regions) + ".nii.gz";
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int64_t fileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The floor for a .nii: its bytes read into one reused buffer of the size the engine reads at
// a time (a volume), so both sides stream the same way.
double readBytes(const std::string& path, std::vector<char>& buffer)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    double sum = 0;
    ssize_t got;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
        sum += buffer[size_t(got) - 1];
    }
    ::close(fd);
    return sum;
}

// The floor for a .nii.gz: only decompressing it with zlib, the library the engine uses.
double decompress(const std::string& path, std::vector<char>& buffer)
{
    gzFile gz = gzopen(path.c_str(), "rb");
    gzbuffer(gz, 256 * 1024);
    double sum = 0;
    int got;
    while ((got = gzread(gz, buffer.data(), unsigned(buffer.size()))) > 0) {
        sum += buffer[size_t(got) - 1];
    }
    gzclose(gz);
    return sum;
}

// Read, region averages, correlation: what a run of the engine does before writing.
double engineRun(const std::string& bold, const std::string& atlas)
{
    engine::NiftiReader reader(bold);
    const engine::LabelImage labels = engine::readLabelImage(atlas, reader.header());
    const engine::RegionAverages r = engine::regionAverages(reader, labels, engine::presentLabels(labels));
    Eigen::MatrixXd x = r.series.rowwise() - r.series.colwise().mean();
    Eigen::MatrixXd c = Eigen::MatrixXd::Zero(x.cols(), x.cols());
    c.selfadjointView<Eigen::Lower>().rankUpdate(x.transpose());
    const Eigen::VectorXd d = c.diagonal().cwiseSqrt().cwiseInverse();
    const Eigen::MatrixXd full = c.selfadjointView<Eigen::Lower>();
    const Eigen::MatrixXd corr = d.asDiagonal() * full * d.asDiagonal();
    return corr.sum();
}

// Peak resident memory (MB) of a fresh process of this program that only runs the engine.
double enginePeakMb(const std::string& bold, const std::string& atlas)
{
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), const_cast<char*>("--child"), const_cast<char*>(bold.c_str()),
                    const_cast<char*>(atlas.c_str()), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss / 1024.0;
}

// Median seconds and peak MB of the Python route, measured by the script itself.
std::pair<double, double> pythonRoute(const std::string& bold, const std::string& atlas, int repeats)
{
    const std::string command = "/usr/bin/python3 " VARNHOLT_SOURCE_DIR "/bench/batch/python_route.py '" + bold +
                                "' '" + atlas + "' " + std::to_string(repeats);
    FILE* pipe = ::popen(command.c_str(), "r");
    double seconds = -1, peak = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf %lf", &seconds, &peak) != 2) {
            seconds = peak = -1;
        }
        ::pclose(pipe);
    }
    return {seconds, peak};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--child") {
        try {
            return engineRun(argv[2], argv[3]) == 12345.678 ? 3 : 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    const std::string dir = argc > 1 ? argv[1] : "/tmp/varnholt-bench";
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::vector<Grid> grids{{64, 76, 64, 300}, {91, 109, 91, 200}};
    for (const Grid& g : grids) {
        if (fileSize(g.bold(dir) + ".nii.gz") < 0 || fileSize(g.atlas(dir, 400)) < 0) {
            const std::string command = "/usr/bin/python3 " VARNHOLT_SOURCE_DIR "/bench/batch/make_bench_data.py " +
                                        dir + " " + std::to_string(g.nx) + " " + std::to_string(g.ny) + " " +
                                        std::to_string(g.nz) + " " + std::to_string(g.nt);
            std::fprintf(stderr, "generating %s\n", g.bold(dir).c_str());
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "cannot generate the inputs\n");
                return 1;
            }
        }
    }

    std::printf("| Series | File | Labels | Engine | Floor (%s) | Engine ÷ floor | Python route | Python ÷ floor | "
                "Python ÷ engine | Peak RSS engine / Python / file |\n",
                "read or decompress");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    double sink = 0;
    for (const Grid& g : grids) {
        for (const std::string suffix : {".nii", ".nii.gz"}) {
            const std::string bold = g.bold(dir) + suffix;
            const bool gz = suffix == std::string(".nii.gz");
            std::vector<char> buffer(size_t(g.nx) * g.ny * g.nz * 4);
            for (int regions : {100, 400}) {
                const std::string atlas = g.atlas(dir, regions);
                std::vector<double> floorTimes, engineTimes;
                sink += gz ? decompress(bold, buffer) : readBytes(bold, buffer); // warm the page cache
                for (int r = 0; r < repeats; ++r) {
                    auto t0 = Clock::now();
                    sink += gz ? decompress(bold, buffer) : readBytes(bold, buffer);
                    auto t1 = Clock::now();
                    sink += engineRun(bold, atlas);
                    auto t2 = Clock::now();
                    floorTimes.push_back(std::chrono::duration<double>(t1 - t0).count());
                    engineTimes.push_back(std::chrono::duration<double>(t2 - t1).count());
                }
                const double floorTime = median(floorTimes);
                const double engineTime = median(engineTimes);
                const double peak = enginePeakMb(bold, atlas);
                std::pair<double, double> python{-1, -1};
                if (!gz) {
                    python = pythonRoute(bold, atlas, std::max(1, repeats / 2));
                }
                char pythonCells[160] = "n/m | n/m | n/m";
                if (python.first > 0) {
                    std::snprintf(pythonCells, sizeof pythonCells, "%.2f s | %.1f× | %.1f×", python.first,
                                  python.first / floorTime, python.first / engineTime);
                }
                char pythonPeak[32] = "n/m";
                if (python.second > 0) {
                    std::snprintf(pythonPeak, sizeof pythonPeak, "%.0f", python.second);
                }
                std::printf("| %d×%d×%d×%d | %s | %d | %.3f s | %.3f s | **%.2f×** | %s | %.0f / %s / %.0f MB |\n",
                            g.nx, g.ny, g.nz, g.nt, suffix.c_str(), regions, engineTime, floorTime,
                            engineTime / floorTime, pythonCells, peak, pythonPeak, fileSize(bold) / 1048576.0);
                std::fflush(stdout);
            }
        }
    }
    std::fprintf(stderr, "(checksum %g)\n", sink);
    return 0;
}
