// Throughput of the participant level with 2 threads against 1 on this machine: the same runs
// (a BIDS folder whose BOLD files link to one float32 series, page cache warm), the whole level
// as varnholt-batch runs it (read, region averages over 100 labels, correlation, checksums of
// the sources, writing the derivatives). Prints medians and the ratio of runs per second.
//
// bench_batch_threads [DIR [REPEATS [RUNS]]]   (DIR default /tmp/varnholt-bench, shared with
// bench_batch; its inputs are generated there once)

#include "participant.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A dataset of `runs` subjects whose runs are links to `bold`.
fs::path linkedDataset(const fs::path& dir, const fs::path& bold, int runs, const std::string& extension)
{
    const fs::path root = dir / ("threads-bids" + extension);
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "task-bench_bold.json") << "{\"RepetitionTime\": 2.0}\n";
    for (int s = 1; s <= runs; ++s) {
        char label[16];
        std::snprintf(label, sizeof label, "%02d", s);
        const fs::path func = root / ("sub-" + std::string(label)) / "func";
        fs::create_directories(func);
        fs::create_symlink(bold, func / ("sub-" + std::string(label) + "_task-bench_bold" + extension));
    }
    return root;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path dir = argc > 1 ? argv[1] : "/tmp/varnholt-bench";
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int runs = argc > 3 ? std::max(2, std::atoi(argv[3])) : 6;
    const std::string stem = (dir / "bold_64x76x64x300").string();
    const fs::path atlas = dir / "atlas_64x76x64_100.nii.gz";
    if (!fs::exists(stem + ".nii.gz") || !fs::exists(atlas)) {
        const std::string command =
            "/usr/bin/python3 " VARNHOLT_SOURCE_DIR "/bench/batch/make_bench_data.py " + dir.string() + " 64 76 64 300";
        std::fprintf(stderr, "generating %s\n", stem.c_str());
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "cannot generate the inputs\n");
            return 1;
        }
    }

    std::printf("| Input (%d runs of 64×76×64×300 float32, 100 labels) | 1 thread | 2 threads | Throughput 2 ÷ 1 |\n",
                runs);
    std::printf("|---|---|---|---|\n");
    for (const std::string extension : {".nii", ".nii.gz"}) {
        const fs::path bids = linkedDataset(dir, stem + extension, runs, extension);
        std::vector<double> times[2];
        for (int r = 0; r <= repeats; ++r) { // the first round warms the page cache and is not counted
            for (int threads : {1, 2}) {
                engine::ParticipantRequest request;
                request.bidsDir = bids;
                request.outputDir = dir / "threads-out";
                request.atlas = atlas;
                request.threads = threads;
                const auto t0 = std::chrono::steady_clock::now();
                const engine::ParticipantResult result = engine::runParticipantLevel(request, {});
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (!result.failures.empty()) {
                    std::fprintf(stderr, "%s: %s\n", result.failures[0].file.c_str(),
                                 result.failures[0].reason.c_str());
                    return 1;
                }
                if (r > 0)
                    times[threads - 1].push_back(seconds);
            }
        }
        const double one = median(times[0]), two = median(times[1]);
        std::printf("| %s | %.2f s (%.2f runs/s) | %.2f s (%.2f runs/s) | **%.2f×** |\n", extension.c_str(), one,
                    runs / one, two, runs / two, one / two);
        std::fflush(stdout);
        fs::remove_all(bids);
    }
    fs::remove_all(dir / "threads-out");
    return 0;
}
