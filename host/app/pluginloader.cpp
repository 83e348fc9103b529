/*
 * Opens a plug-in library with dlopen and reads its four descriptive text entry points. It then
 * creates the plug-in object through createPlugin and keeps it until the loader is destroyed. A
 * missing text entry point only leaves that text empty; a missing or failing createPlugin makes
 * load return false with errorString set.
 */
#include "pluginloader.h"

#include <dlfcn.h>

bool PluginLoader::load(const QString& path)
{
    // RTLD_NOW resolves every symbol at once, so an unresolved dependency fails here and not at a
    // later call. RTLD_LOCAL keeps the library's symbols from satisfying other libraries.
    void* handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        m_error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    using TextFn = const char* (*)();
    auto text = [&](const char* symbol) {
        auto fn = reinterpret_cast<TextFn>(dlsym(handle, symbol));
        // The returned C string is read as UTF-8.
        return fn ? QString::fromUtf8(fn()) : QString();
    };
    m_name = text("getPluginName");
    m_description = text("getPluginDescription");
    m_author = text("getAuthor");
    m_version = text("getPluginVersion");
    using CreateFn = MorvanePluginInterface* (*)();
    auto create = reinterpret_cast<CreateFn>(dlsym(handle, "createPlugin"));
    if (!create) {
        m_error = QStringLiteral("%1 has no createPlugin entry point").arg(path);
        return false;
    }
    m_plugin = create();
    if (!m_plugin) {
        m_error = QStringLiteral("createPlugin returned no plug-in");
        return false;
    }
    return true;
}
