#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testing {

// A private temporary folder per test for preference files and documents.
class TempFolder
{
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Puts Qt's standard locations into test mode so that nothing a test writes
// reaches the user's own configuration.
void isolateStandardPaths();

} // namespace testing
