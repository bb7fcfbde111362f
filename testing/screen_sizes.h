#pragma once

#include <QSize>

namespace testing {

// The sizes a screen is laid out at in layout tests: the window's least and
// first size, and the room the shell gives a page in each: beside the
// expanded rail (or the open drawer) above the closed chat's button, and
// beside the rail and the chat panel, where the page keeps at least its
// least width (the rail folds at 800 x 600). The layout audit checks these against the shell.
struct ScreenSize
{
    const char *name;
    QSize size;
};

inline constexpr ScreenSize kScreenSizes[] = {{"800x600", {800, 600}},
                                              {"1280x800", {1280, 800}},
                                              {"beside the expanded rail at 800x600", {543, 472}},
                                              {"beside the expanded rail at 1280x800", {1023, 672}},
                                              {"beside the chat at 800x600", {480, 544}},
                                              {"beside the expanded rail and the chat at 1280x800", {614, 744}},
                                              {"beside the rail and the chat at 1280x800", {724, 744}}};

} // namespace testing
