#pragma once

#include "gateway/hostgateway.h"
#include "morvaneplugininterface.h"

#include <QPointer>

class Varnholt;

// The plug-in object the host creates: start-up and execute(). It is also the host
// gateway that the main dialog and every Subject reach the host through.
class Varnholt_Plugin : public MorvanePluginInterface, public HostGateway
{
public:
    Varnholt_Plugin();
    ~Varnholt_Plugin() override;

    bool execute() override;
    bool initPlugin() override;

    // The open main dialog, or null.
    Varnholt* dialog() const;

private:
    bool startUp();
    void openDialog();

    // Not owned: the dialog deletes itself on close and this pointer then clears.
    QPointer<QObject> m_dialog;
};

// Texts the plug-in reports under its own name.
namespace varnholt_info {
constexpr const char* PluginName = "Varnholt";
constexpr const char* PluginVersion = "";
constexpr const char* AuthorName = "Ilse Varnholt";
constexpr const char* AuthorMail = "ilse.varnholt@example.org";
constexpr const char* SupportSite = "https://varnholt.example.org/support";
} // namespace varnholt_info
