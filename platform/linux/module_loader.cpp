#include "platform/linux/module_loader.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace platform {
namespace {

// The folder of the library this code is part of.
QString ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

void *resolveModuleSymbol(const QString &moduleFile, const char *symbol, QString *error)
{
    // QLibrary keeps a loaded module for the rest of the process.
    QLibrary library(ownFolder() + u'/' + moduleFile);
    void *address = reinterpret_cast<void *>(library.resolve(symbol));
    if (!address && error)
        *error = library.errorString();
    return address;
}

} // namespace platform
