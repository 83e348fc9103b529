#pragma once
// What one run of the engine estimates, as a value that travels with every call. The
// spelling of each choice on the command line and in the sidecars is defined here once.
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class Kind { Correlation, PartialCorrelation, Covariance, Precision };
enum class Estimator { Empirical, LedoitWolf };
// Unlike the plug-in's filter, an undefined (NaN) entry stays NaN in every mode.
enum class ValueMode { Signed, Absolute, Positive, Negative };
// Whole run, one matrix per condition (its volumes joined), or one per event row.
enum class Scope { Run, Condition, Interval };

struct Settings
{
    Kind kind = Kind::Correlation;
    Estimator estimator = Estimator::Empirical;
    ValueMode values = ValueMode::Signed;
    std::vector<Scope> scopes{Scope::Run};
    bool spanningTree = false;
    bool graphMeasures = false;
    std::vector<std::string> confounds; // column names of the run's confounds TSV
    bool detrend = false;
};

// Command-line spellings ("correlation", "ledoit-wolf", "positive", "condition").
std::string optionName(Kind kind);
std::string optionName(Estimator estimator);
std::string optionName(ValueMode mode);
std::string optionName(Scope scope);
std::optional<Kind> parseKind(const std::string& text);
std::optional<Estimator> parseEstimator(const std::string& text);
std::optional<ValueMode> parseValueMode(const std::string& text);
std::optional<Scope> parseScope(const std::string& text);

// The BIDS measure entity and sidecar "Measure" ("PearsonCorrelation", "PartialCorrelation",
// "Covariance", "Precision"); the inverse accepts exactly those spellings.
std::string measureName(Kind kind);
std::optional<Kind> parseMeasureName(const std::string& text);
// Sidecar "Scope": "run", "condition", "interval".
std::string scopeName(Scope scope);

} // namespace engine
