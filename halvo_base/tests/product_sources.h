#pragma once

// The product's sources, for the audits that read them.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <utility>

namespace audit {

inline QString sourceRoot()
{
    return QStringLiteral(HALVO_SOURCE_DIR);
}

// Product sources: every folder but the build's, tests, test support and
// benchmarks.
inline bool isProductSource(const QString &relative)
{
    static const QRegularExpression excluded(uR"(^(build[^/]*|testing|bench|\.[^/]*)/|/tests/)"_qs);
    return (relative.endsWith(u".cpp") || relative.endsWith(u".h")) && !excluded.match(relative).hasMatch();
}

// Every product source (relative path, text).
inline QList<std::pair<QString, QString>> productSources()
{
    const QDir root(sourceRoot());
    QStringList paths;
    // The build folders are not walked at all: they are large.
    for (const QString &top : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!isProductSource(top + u"/x.h"_qs))
            continue;
        QDirIterator it(root.filePath(top), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
    }
    QList<std::pair<QString, QString>> sources;
    for (const QString &path : std::as_const(paths)) {
        const QString relative = root.relativeFilePath(path);
        if (!isProductSource(relative))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            sources.append({relative, QString::fromUtf8(file.readAll())});
        else
            ADD_FAILURE() << "unreadable: " << relative.toStdString();
    }
    return sources;
}

} // namespace audit
