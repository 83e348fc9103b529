#pragma once

#include <QDialog>

class Varnholt_Plugin;

// The plug-in's main window: subjects, connectivity configuration and group tabs.
class Varnholt : public QDialog
{
    Q_OBJECT

public:
    explicit Varnholt(QWidget* parent = nullptr);
    ~Varnholt() override;

    void setPlugin(Varnholt_Plugin* plugin) { m_plugin = plugin; }
    Varnholt_Plugin* plugin() const { return m_plugin; }

private:
    Varnholt_Plugin* m_plugin = nullptr; // not owned: the host owns the plug-in object
};
