/*
 * Builds the simulated host's main window: a list of open documents as the central widget, a
 * hidden log dock, and File and Plug-ins menus. Documents live in the HostWorkspace singleton. The
 * window only lists them and hands its own log pane and message boxes to the workspace through
 * callbacks that are set in the constructor and cleared in the destructor. Each loaded plug-in is
 * kept in m_plugins, and its Plug-ins menu action runs it through runPlugin by its position in
 * that vector. Object names such as "MorvaneSim" and "plugin_<name>" are what the scripted tour in
 * tour.cpp looks windows up by.
 */
#include "hostwindow.h"

#include "hostworkspace.h"
#include "logpane.h"

#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>

using morvane::HostWorkspace;

HostWindow::HostWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // The tour finds the host window by this object name, so renaming it breaks the tour's lookup.
    setObjectName(QStringLiteral("MorvaneSim"));
    setWindowTitle(QStringLiteral("Morvane (simulated host)"));
    resize(1000, 700);

    m_documents = new QListWidget(this);
    m_documents->setObjectName(QStringLiteral("documents"));
    setCentralWidget(m_documents);

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("logPane"));
    m_log->setReadOnly(true);
    m_logDock = new QDockWidget(QStringLiteral("Log"), this);
    m_logDock->setObjectName(QStringLiteral("logDock"));
    m_logDock->setWidget(m_log);
    addDockWidget(Qt::BottomDockWidgetArea, m_logDock);
    // The dock starts hidden. Only onShowLogPane or a failed plug-in load shows it.
    m_logDock->hide();

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open anatomical document..."), this, &HostWindow::openDocumentDialog);
    file->addAction(QStringLiteral("&Load plug-in..."), this, &HostWindow::loadPluginDialog);
    file->addSeparator();
    file->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
    m_pluginsMenu = menuBar()->addMenu(QStringLiteral("&Plug-ins"));

    HostWorkspace& ws = HostWorkspace::instance();
    // These callbacks capture this, so they are valid only while the window exists; the destructor
    // resets them.
    ws.onLog = [this](const QString& text) { appendToLogPane(m_log, text); };
    ws.onShowLogPane = [this] { m_logDock->show(); };
    ws.onMessageBox = [this](const QString& text) { QMessageBox::information(this, QStringLiteral("Morvane"), text); };
    statusBar()->showMessage(QStringLiteral("Ready"));
}

HostWindow::~HostWindow()
{
    HostWorkspace& ws = HostWorkspace::instance();
    // The workspace is a singleton that outlives this window. Without the reset, a later log
    // message would call into a destroyed window.
    ws.onLog = nullptr;
    ws.onShowLogPane = nullptr;
    ws.onMessageBox = nullptr;
}

bool HostWindow::openDocument(const QString& path)
{
    // The list is rebuilt even when opening fails; a negative id marks the failure.
    const int id = HostWorkspace::instance().openVMR(path);
    refreshDocuments();
    return id >= 0;
}

void HostWindow::refreshDocuments()
{
    HostWorkspace& ws = HostWorkspace::instance();
    // The list is rebuilt from scratch, so row i always shows document i of the workspace, e.g.
    // "[0] anatomy.vmr  (256 x 256 x 256)".
    m_documents->clear();
    for (int i = 0; i < ws.documentCount(); ++i) {
        const morvane::Document* doc = ws.document(i);
        m_documents->addItem(QStringLiteral("[%1] %2  (%3 x %4 x %5)")
                                 .arg(i)
                                 .arg(QFileInfo(doc->path).fileName())
                                 .arg(doc->dims[0])
                                 .arg(doc->dims[1])
                                 .arg(doc->dims[2]));
    }
    // A negative current document means there is none, and then no row is selected.
    if (ws.currentDocument() >= 0)
        m_documents->setCurrentRow(ws.currentDocument());
}

bool HostWindow::addPlugin(const QString& path)
{
    auto loader = std::make_unique<PluginLoader>();
    if (!loader->load(path)) {
        // On failure the loader is destroyed when this function returns, and nothing is added to
        // m_plugins or the menu.
        HostWorkspace::instance().appendLog(QStringLiteral("Host> Cannot load plug-in: %1").arg(loader->errorString()));
        m_logDock->show();
        return false;
    }
    HostWorkspace::instance().appendLog(
        QStringLiteral("Host> Loaded plug-in \"%1\" by %2").arg(loader->name(), loader->author()));
    const bool ready = loader->plugin()->initPlugin();
    // The index is taken before push_back, so it equals the loader's position in m_plugins that
    // runPlugin looks up.
    const int index = static_cast<int>(m_plugins.size());
    QAction* action = m_pluginsMenu->addAction(loader->name(), this, [this, index] { runPlugin(index); });
    action->setObjectName(QStringLiteral("plugin_%1").arg(loader->name()));
    // A plug-in whose initPlugin fails stays loaded and listed, but its menu action is disabled
    // and the function returns false.
    action->setEnabled(ready);
    m_plugins.push_back(std::move(loader));
    return ready;
}

bool HostWindow::runPlugin(int index)
{
    // An index outside m_plugins is refused with false.
    if (index < 0 || index >= static_cast<int>(m_plugins.size()))
        return false;
    return m_plugins[static_cast<size_t>(index)]->plugin()->execute();
}

void HostWindow::openDocumentDialog()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open anatomical document"), QString(),
                                                      QStringLiteral("Anatomical documents (*.vmr)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        openDocument(path);
}

void HostWindow::loadPluginDialog()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Load plug-in"), QString(), QStringLiteral("Plug-ins (*.so)"),
                                     nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        addPlugin(path);
}
