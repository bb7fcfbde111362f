/*
 * Defines the temporary folder's constructor and the switch of Qt's standard paths, which affects
 * the whole process.
 */
#include "testing/temp_preferences.h"

#include <QStandardPaths>

namespace testing {

TempFolder::TempFolder() = default;

void isolateStandardPaths()
{
    QStandardPaths::setTestModeEnabled(true);
}

} // namespace testing
