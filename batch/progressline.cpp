/*
 * Draws one stderr status line that each update overwrites in place, only when stderr is a
 * terminal, and erases it before any message so messages stand on lines of their own.
 */
#include "progressline.h"

#include <cstdio>
#include <unistd.h>

ProgressLine::ProgressLine()
    : m_terminal(::isatty(STDERR_FILENO) == 1)
{}

void ProgressLine::clear()
{
    if (m_shown) {
        std::fputs("\r\033[K", stderr);
        m_shown = false;
    }
}

void ProgressLine::update(const engine::RunProgress& p)
{
    if (!m_terminal)
        return;
    clear();
    std::fprintf(stderr, "[%d/%d done] %s: %s (%.1f s)", p.runsDone, p.runsTotal, p.run.c_str(), p.step.c_str(),
                 p.elapsedSeconds);
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::message(const std::string& text)
{
    clear();
    std::fprintf(stderr, "%s\n", text.c_str());
}

void ProgressLine::finish()
{
    clear();
}
