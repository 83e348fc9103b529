// The six C entry points the host looks up by name. Nothing else is exported, and no
// exception may leave through them into the host.

#include "varnholt_plugin.h"

#include <new>
#include <string>

#define VARNHOLT_EXPORT extern "C" __attribute__((visibility("default")))

VARNHOLT_EXPORT MorvanePluginInterface* createPlugin()
{
    try {
        return new Varnholt_Plugin; // owned by the host
    } catch (...) {
        return nullptr;
    }
}

VARNHOLT_EXPORT const char* getPluginName()
{
    return varnholt_info::PluginName;
}

VARNHOLT_EXPORT const char* getPluginDescription()
{
    return "";
}

VARNHOLT_EXPORT const char* getAuthor()
{
    static const std::string author = std::string("<i>") + varnholt_info::AuthorName + "</i>";
    return author.c_str();
}

VARNHOLT_EXPORT const char* getPluginVersion()
{
    return varnholt_info::PluginVersion;
}

VARNHOLT_EXPORT const char* getGUIScript()
{
    return "";
}
