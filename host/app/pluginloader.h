#pragma once

#include "morvaneplugininterface.h"

#include <QString>

// Loads a plug-in library the way the host does: dlopen, the six descriptive entry
// points, createPlugin. The library is never unloaded (its Qt objects and meta types
// may outlive any handle we could close).
class PluginLoader
{
public:
    PluginLoader() = default;
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;
    // The host owns the plug-in object it created; the library itself stays loaded.
    ~PluginLoader() { delete m_plugin; }

    bool load(const QString& path);
    QString errorString() const { return m_error; }

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    QString author() const { return m_author; }
    QString version() const { return m_version; }
    MorvanePluginInterface* plugin() const { return m_plugin; }

private:
    QString m_error, m_name, m_description, m_author, m_version;
    MorvanePluginInterface* m_plugin = nullptr;
};
