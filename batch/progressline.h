#pragma once
// One self-overwriting progress line on stderr when stderr is a terminal; nothing otherwise.
// Messages (warnings, errors) are always printed, on their own lines.
#include "participant.h"

#include <string>

class ProgressLine
{
public:
    ProgressLine();
    void update(const engine::RunProgress& progress);
    void message(const std::string& text);
    void finish();

private:
    void clear();
    bool m_terminal = false;
    bool m_shown = false;
};
