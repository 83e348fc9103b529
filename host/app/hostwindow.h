#pragma once

#include "pluginloader.h"

#include <QMainWindow>

#include <memory>
#include <vector>

class QDockWidget;
class QListWidget;
class QMenu;
class QPlainTextEdit;

// The simulated host's main window: documents, a log pane and a Plug-ins menu.
class HostWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit HostWindow(QWidget* parent = nullptr);
    ~HostWindow() override;

    bool openDocument(const QString& path);
    // Loads, creates and initialises a plug-in; adds it to the Plug-ins menu.
    bool addPlugin(const QString& path);
    // Runs execute() of the plug-in loaded at `index`.
    bool runPlugin(int index);

private:
    void refreshDocuments();
    void openDocumentDialog();
    void loadPluginDialog();

    QListWidget* m_documents = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QDockWidget* m_logDock = nullptr;
    QMenu* m_pluginsMenu = nullptr;
    std::vector<std::unique_ptr<PluginLoader>> m_plugins;
};
