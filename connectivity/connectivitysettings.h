#pragma once

// The vocabulary of one estimation: which measure, which values are kept, which regions
// and whether the run is cut into protocol intervals. A plain value that travels with
// each call, so what is computed is exactly what the caller handed over.

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// Unscoped with a fixed 32-bit underlying type: both `Correlation` and
// `ConnectivityType::Correlation` work, and the values survive int round trips
// (combo-box data, QVariant).
enum ConnectivityType : int32_t { Correlation = 1, PartialCorrelation = 2 };
// How matrix values are reduced after the measure.
enum MatrixValues : int32_t { Absolute = 0, Positive = 1, Negative = 2 };

// Kind of a protocol condition; a base so that a condition record can name its values
// as `Condition::Block` and `Condition::Type::Event`.
struct ConditionKind
{
    enum Type : int32_t { Block = 0, Event = 1 };
};

// How many regions one estimation may take.
constexpr int MinSelectedRegions = 2;
constexpr int MaxSelectedRegions = 10;

struct ConnectivitySettings
{
    std::vector<int> selectedRegions; // region indices in file order, in selection order
    ConnectivityType measure = Correlation;
    MatrixValues values = Absolute;
    bool computeMst = true;
    bool perInterval = false; // one matrix per protocol interval instead of one for the run
};

// One protocol interval: volumes counted from 1, both ends inclusive.
struct ProtocolInterval
{
    ProtocolInterval(int onset = 0, int end = 0, QString condition = QString(),
                     ConditionKind::Type type = ConditionKind::Block)
        : onset(onset)
        , end(end)
        , condition(std::move(condition))
        , type(type)
    {}

    int onset;
    int end;
    QString condition;
    ConditionKind::Type type;

    bool operator==(const ProtocolInterval& other) const
    {
        return onset == other.onset && end == other.end && condition == other.condition && type == other.type;
    }
};
using ProtocolIntervals = std::vector<ProtocolInterval>;

// The files a result was computed from, as the user chose them.
struct InputFiles
{
    QString vtc;
    QString voi;
    QString prt;
};
