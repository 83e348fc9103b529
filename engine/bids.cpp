#include "bids.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace engine {
namespace {

// Absolute, normalised, without a trailing separator, so that it compares equal to the
// parent paths met while walking up from a run's folder.
fs::path normalRoot(const fs::path& root)
{
    fs::path r = fs::absolute(root).lexically_normal();
    // lexically_normal keeps a trailing separator as an empty filename, so "/data/ds/" becomes
    // "/data/ds" here; the filesystem root is left alone.
    if (!r.has_filename() && r.has_parent_path() && r != r.root_path())
        r = r.parent_path();
    return r;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Entities that describe a derivative's processing rather than the acquisition: a raw
// events table or sidecar applies to the preprocessed file all the same.
bool isProcessingEntity(const std::string& key)
{
    return key == "space" || key == "desc" || key == "res" || key == "den";
}

// Whether every entity of `candidate` (except the processing ones when `ignoreProcessing`)
// holds the same value in `run`.
bool appliesTo(const BidsName& candidate, const BidsName& run, bool ignoreProcessing, const std::string& skipKey = {})
{
    for (const auto& [key, value] : candidate.entities) {
        if (key == skipKey || (ignoreProcessing && isProcessingEntity(key)))
            continue;
        // Only the candidate's own entities are checked, so a file with fewer entities, such as
        // task-rest_bold.json, applies to every run sharing those values.
        if (run.entity(key) != value)
            return false;
    }
    return true;
}

// Files in the folders from the dataset root down to the run's folder that match `accept`,
// ordered from the most general (root, fewest entities) to the most specific.
template <class Accept> std::vector<fs::path> inherited(const fs::path& root, const fs::path& folder, Accept accept)
{
    std::vector<fs::path> folders;
    for (fs::path f = folder;; f = f.parent_path()) {
        folders.push_back(f);
        // Stops at the root, or at the top of the filesystem, so the walk ends even when the
        // folder does not lie under the root.
        if (f == root || !f.has_relative_path() || f.parent_path() == f)
            break;
    }
    // The list is reversed so the root comes first and the run's own folder last; callers take
    // back() as the most specific match.
    std::reverse(folders.begin(), folders.end());
    std::vector<fs::path> found;
    for (const fs::path& f : folders) {
        std::vector<std::pair<std::size_t, fs::path>> here;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(f, ec)) {
            if (!entry.is_regular_file(ec))
                continue;
            const auto name = parseBidsName(entry.path().filename().string());
            if (name && accept(*name))
                here.emplace_back(name->entities.size(), entry.path());
        }
        // Within a folder, files with fewer entities come first and ties go by path, so a more
        // specific file ends up later.
        std::sort(here.begin(), here.end());
        for (auto& h : here)
            found.push_back(std::move(h.second));
    }
    return found;
}

} // namespace

std::string BidsName::entity(const std::string& key) const
{
    for (const auto& [k, v] : entities)
        if (k == key)
            return v;
    return {};
}

std::optional<BidsName> parseBidsName(const std::string& fileName)
{
    BidsName name;
    std::string stem = fileName;
    for (const char* ext : {".nii.gz", ".nii", ".json", ".tsv.gz", ".tsv"}) {
        if (endsWith(stem, ext)) {
            name.extension = ext;
            stem.resize(stem.size() - name.extension.size());
            break;
        }
    }
    if (name.extension.empty())
        return std::nullopt;
    std::size_t start = 0;
    for (;;) {
        const std::size_t underscore = stem.find('_', start);
        const std::string part =
            stem.substr(start, underscore == std::string::npos ? std::string::npos : underscore - start);
        if (underscore == std::string::npos) {
            // The last part is the suffix and must be a non-empty word without '-'. For example,
            // "sub-01_task-rest.nii" fails because "task-rest" would be the suffix.
            if (part.empty() || part.find('-') != std::string::npos)
                return std::nullopt;
            name.suffix = part;
            return name;
        }
        const std::size_t dash = part.find('-');
        // Every earlier part needs a non-empty key and value around its first '-', so parts such
        // as "sub-" or "-01" reject the name. The value itself may contain further dashes.
        if (dash == std::string::npos || dash == 0 || dash + 1 == part.size())
            return std::nullopt;
        name.entities.emplace_back(part.substr(0, dash), part.substr(dash + 1));
        start = underscore + 1;
    }
}

std::vector<std::string> datasetSubjects(const fs::path& root)
{
    std::vector<std::string> subjects;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        // A name counts only with a label after "sub-"; entries that are not directories are
        // skipped.
        if (entry.is_directory(ec) && name.rfind("sub-", 0) == 0 && name.size() > 4)
            subjects.push_back(name.substr(4));
    }
    std::sort(subjects.begin(), subjects.end());
    return subjects;
}

Discovery discoverRuns(const fs::path& rootIn, const std::vector<std::string>& participants,
                       const std::vector<std::string>& tasks)
{
    const fs::path root = normalRoot(rootIn);
    Discovery result;
    const std::set<std::string> wantedTasks(tasks.begin(), tasks.end());
    std::vector<std::string> subjects = participants.empty() ? datasetSubjects(root) : participants;
    std::sort(subjects.begin(), subjects.end());
    // Subjects are sorted and deduplicated so each is searched once and runs come out in subject
    // order.
    subjects.erase(std::unique(subjects.begin(), subjects.end()), subjects.end());

    for (const std::string& subject : subjects) {
        const fs::path subjectFolder = root / ("sub-" + subject);
        std::vector<fs::path> funcFolders;
        std::error_code ec;
        if (fs::is_directory(subjectFolder / "func", ec))
            funcFolders.push_back(subjectFolder / "func");
        std::vector<fs::path> sessions;
        // Only ses-* entries that contain a func folder count.
        for (const auto& entry : fs::directory_iterator(subjectFolder, ec))
            if (entry.path().filename().string().rfind("ses-", 0) == 0 && fs::is_directory(entry.path() / "func", ec))
                sessions.push_back(entry.path() / "func");
        std::sort(sessions.begin(), sessions.end());
        // Session folders follow the subject-level func folder, sorted by path.
        funcFolders.insert(funcFolders.end(), sessions.begin(), sessions.end());

        for (const fs::path& folder : funcFolders) {
            std::map<std::string, fs::path> byStem; // one run per stem, .nii.gz preferred
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(folder, ec))
                if (entry.is_regular_file(ec))
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) {
                const std::string fileName = file.filename().string();
                const auto name = parseBidsName(fileName);
                if (!name || name->suffix != "bold" || (name->extension != ".nii" && name->extension != ".nii.gz"))
                    continue;
                // A file filed under the wrong subject, such as sub-02_task-rest_bold.nii.gz
                // inside sub-01, is reported and skipped.
                if (name->entity("sub") != subject) {
                    result.warnings.push_back(pathRelativeTo(file, root) +
                                              ": the subject entity does not match its folder; passed over");
                    continue;
                }
                if (name->entity("task").empty()) {
                    result.warnings.push_back(pathRelativeTo(file, root) + ": no task entity; passed over");
                    continue;
                }
                if (!wantedTasks.empty() && !wantedTasks.count(name->entity("task")))
                    continue;
                // Strips the extension and the 5 characters of "_bold", so
                // "sub-01_task-rest_bold.nii.gz" gives "sub-01_task-rest", the key that x.nii and
                // x.nii.gz share.
                const std::string stem = fileName.substr(0, fileName.size() - name->extension.size() - 5);
                auto [it, inserted] = byStem.emplace(stem, file);
                // Within one folder, a second file for a stem must be the other extension of the
                // pair. Whichever order they arrive in, the .nii.gz is stored and the plain file
                // is reported.
                if (!inserted) {
                    const fs::path gz = name->extension == ".nii.gz" ? file : it->second;
                    const fs::path plain = name->extension == ".nii.gz" ? it->second : file;
                    it->second = gz;
                    result.warnings.push_back(pathRelativeTo(plain, root) + ": " + gz.filename().string() +
                                              " lies beside it; the .nii.gz is analysed and this file passed over");
                }
            }
            for (const auto& [stem, file] : byStem) {
                BoldRun run;
                run.bold = file;
                run.relativePath = pathRelativeTo(file, root);
                run.name = *parseBidsName(file.filename().string());
                run.stem = stem;
                run.outputFolder = fs::path(run.relativePath).parent_path();
                // Sidecars must match every entity, including space and desc, and all matches are
                // kept in inherited's order.
                run.sidecars = inherited(root, folder, [&run](const BidsName& n) {
                    return n.suffix == "bold" && n.extension == ".json" && appliesTo(n, run.name, false);
                });
                // Events ignore processing entities, so a raw events file applies to a
                // preprocessed run; only the most specific match is kept.
                auto events = inherited(root, folder, [&run](const BidsName& n) {
                    return n.suffix == "events" && n.extension == ".tsv" && appliesTo(n, run.name, true);
                });
                if (!events.empty())
                    run.events = events.back();
                auto confounds = inherited(root, folder, [&run](const BidsName& n) {
                    // The explicit sub check rejects confounds tables without a sub entity, which
                    // appliesTo alone would let apply to every subject.
                    return n.suffix == "timeseries" && n.extension == ".tsv" && n.entity("desc") == "confounds" &&
                           n.entity("sub") == run.name.entity("sub") && appliesTo(n, run.name, true);
                });
                if (!confounds.empty())
                    run.confounds = confounds.back();
                result.runs.push_back(std::move(run));
            }
        }
    }
    return result;
}

std::optional<double> sidecarRepetitionTime(const BoldRun& run)
{
    std::optional<double> tr;
    // Sidecars are read from general to specific, and each one that states RepetitionTime
    // overwrites tr, so the closest one wins.
    for (const fs::path& sidecar : run.sidecars) {
        std::ifstream in(sidecar);
        nlohmann::json json;
        try {
            json = nlohmann::json::parse(in);
        } catch (const nlohmann::json::exception& e) {
            throw std::runtime_error(sidecar.string() + ": not valid JSON (" + e.what() + ")");
        }
        if (!json.is_object() || !json.contains("RepetitionTime"))
            continue;
        const auto& value = json["RepetitionTime"];
        // Rejects non-numbers, zero, negatives and non-finite values.
        if (!value.is_number() || !(value.get<double>() > 0) || !std::isfinite(value.get<double>()))
            throw std::runtime_error(sidecar.string() + ": RepetitionTime is not a positive number of seconds");
        tr = value.get<double>();
    }
    return tr;
}

std::string pathRelativeTo(const fs::path& path, const fs::path& root)
{
    const fs::path absolute = fs::absolute(path).lexically_normal();
    const fs::path base = normalRoot(root);
    const fs::path relative = absolute.lexically_relative(base);
    // An empty result or a leading ".." means the path lies outside the root, so the absolute path
    // is returned instead.
    if (relative.empty() || *relative.begin() == "..")
        return absolute.string();
    // generic_string uses '/', so warnings and output folders are spelled the same on every
    // platform.
    return relative.generic_string();
}

} // namespace engine
