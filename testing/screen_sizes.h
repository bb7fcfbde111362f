#pragma once

#include <QSize>

namespace testing {

// The sizes a screen is laid out at in layout tests: the window's least and
// first size, the room the shell leaves a page beside the expanded rail (or
// the open drawer) in each, and beside the rail and the chat panel.
struct ScreenSize
{
    const char *name;
    QSize size;
};

inline constexpr ScreenSize kScreenSizes[] = {{"800x600", {800, 600}},
                                              {"1280x800", {1280, 800}},
                                              {"beside the expanded rail at 800x600", {544, 540}},
                                              {"beside the expanded rail at 1280x800", {1024, 740}},
                                              {"beside the chat at 800x600", {437, 540}},
                                              {"beside the chat at 1280x800", {725, 740}}};

} // namespace testing
