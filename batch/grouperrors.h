#pragma once
// The two ways the group level refuses to run, kept apart because they exit differently:
// a design that cannot be tested (bad arguments, exit 2) and a subject whose files cannot be used
// (exit 1).
#include <stdexcept>

struct DesignError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct SubjectFileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
