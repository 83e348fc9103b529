/*
 * Maps each settings enum to its text and back through small constant tables of (value, spelling)
 * pairs, one table per vocabulary. Two generic lookups walk a table linearly, one from value to
 * spelling and one from spelling to value. Kind has two tables, the command-line spelling and the
 * measure name used for the BIDS entity and sidecar, so each vocabulary is parsed on its own.
 * Scope's option spelling and its sidecar name come from the same table, so a change to one
 * changes both.
 */
#include "settings.h"

#include <array>
#include <utility>

namespace engine {
namespace {

// Returns the spelling of the first matching entry; a value absent from the table would give an
// empty string, which none of these tables allows because each lists every enumerator of its type
// once.
template <class E, std::size_t N> std::string nameOf(const std::array<std::pair<E, const char*>, N>& table, E value)
{
    for (const auto& [e, name] : table)
        if (e == value)
            return name;
    return {};
}

// The comparison is exact and case-sensitive, so "Correlation" or " correlation" give nullopt, and
// the caller must treat that as an unknown choice.
template <class E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, const char*>, N>& table, const std::string& text)
{
    for (const auto& [e, name] : table)
        if (text == name)
            return e;
    return std::nullopt;
}

constexpr std::array<std::pair<Kind, const char*>, 4> kKindOptions{{{Kind::Correlation, "correlation"},
                                                                    {Kind::PartialCorrelation, "partial_correlation"},
                                                                    {Kind::Covariance, "covariance"},
                                                                    {Kind::Precision, "precision"}}};
// The same enumerators as kKindOptions in measure spelling; parseMeasureName accepts only these,
// so parsing "correlation" there gives nullopt.
constexpr std::array<std::pair<Kind, const char*>, 4> kMeasureNames{{{Kind::Correlation, "PearsonCorrelation"},
                                                                     {Kind::PartialCorrelation, "PartialCorrelation"},
                                                                     {Kind::Covariance, "Covariance"},
                                                                     {Kind::Precision, "Precision"}}};
constexpr std::array<std::pair<Estimator, const char*>, 2> kEstimatorOptions{
    {{Estimator::Empirical, "empirical"}, {Estimator::LedoitWolf, "ledoit-wolf"}}};
constexpr std::array<std::pair<ValueMode, const char*>, 4> kValueOptions{{{ValueMode::Signed, "signed"},
                                                                          {ValueMode::Absolute, "absolute"},
                                                                          {ValueMode::Positive, "positive"},
                                                                          {ValueMode::Negative, "negative"}}};
constexpr std::array<std::pair<Scope, const char*>, 3> kScopeOptions{
    {{Scope::Run, "run"}, {Scope::Condition, "condition"}, {Scope::Interval, "interval"}}};

} // namespace

std::string optionName(Kind kind)
{
    return nameOf(kKindOptions, kind);
}
std::string optionName(Estimator estimator)
{
    return nameOf(kEstimatorOptions, estimator);
}
std::string optionName(ValueMode mode)
{
    return nameOf(kValueOptions, mode);
}
std::string optionName(Scope scope)
{
    return nameOf(kScopeOptions, scope);
}
std::optional<Kind> parseKind(const std::string& text)
{
    return valueOf(kKindOptions, text);
}
std::optional<Estimator> parseEstimator(const std::string& text)
{
    return valueOf(kEstimatorOptions, text);
}
std::optional<ValueMode> parseValueMode(const std::string& text)
{
    return valueOf(kValueOptions, text);
}
std::optional<Scope> parseScope(const std::string& text)
{
    return valueOf(kScopeOptions, text);
}
std::string measureName(Kind kind)
{
    return nameOf(kMeasureNames, kind);
}
// Parses only the measure spellings, for example "PearsonCorrelation" gives Kind::Correlation
// while "correlation" gives nullopt.
std::optional<Kind> parseMeasureName(const std::string& text)
{
    return valueOf(kMeasureNames, text);
}
// Reads kScopeOptions, so it returns the same text as optionName(Scope).
std::string scopeName(Scope scope)
{
    return nameOf(kScopeOptions, scope);
}

} // namespace engine
