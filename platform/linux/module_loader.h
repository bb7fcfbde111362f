#pragma once

#include <QDebug>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// The program keeps parts with large libraries of their own (the web engine,
// multimedia, speech) in modules beside the application library, loaded
// when first needed, so the window's start waits for none of them.
//
// The address of `symbol` in the module file `moduleFile` of the application
// library's folder, loading the module on the first call; null (with
// `error` set) when the module or the symbol is missing.
void *resolveModuleSymbol(const QString &moduleFile, const char *symbol, QString *error = nullptr);

// One part of a module, made on first use by the module's entry `entry`;
// `error` says why there is none, in the loader's words (the log's; the
// part's user says in its own that the feature is missing). `make` calls the entry; by default it takes
// no arguments.
template<typename T>
class ModulePart
{
public:
    using Make = std::function<std::shared_ptr<T>(void *entry)>;

    ModulePart(QString moduleFile, const char *entry, Make make = callWithoutArguments)
        : m_moduleFile(std::move(moduleFile))
        , m_entry(entry)
        , m_make(std::move(make))
    {
    }

    T *get()
    {
        if (!m_tried) {
            m_tried = true;
            if (void *entry = resolveModuleSymbol(m_moduleFile, m_entry, &m_error))
                m_part = m_make(entry);
            else
                qWarning().noquote() << "module" << m_moduleFile << "not loaded:" << m_error;
        }
        return m_part.get();
    }
    // The loader's own text, for the log and the details.
    const QString &error() const { return m_error; }

private:
    static std::shared_ptr<T> callWithoutArguments(void *entry)
    {
        return reinterpret_cast<std::shared_ptr<T> (*)()>(entry)();
    }

    QString m_moduleFile;
    const char *m_entry;
    Make m_make;
    bool m_tried = false;
    std::shared_ptr<T> m_part;
    QString m_error;
};

// The module of speech, camera and microphone, and its entries.
inline constexpr char kMediaModule[] = "libhalvo_media.so";
// The module of the desktop's key store.
inline constexpr char kKeyStoreModule[] = "libhalvo_keystore.so";
// The module of the markdown renderer.
inline constexpr char kMarkdownModule[] = "libhalvo_markdown.so";

} // namespace platform
