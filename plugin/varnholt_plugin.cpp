#include "varnholt_plugin.h"

#include "gateway/mvaccess.h"
#include "ui/varnholt.h"

#include <QByteArray>

#include <cstdio>

Varnholt_Plugin::Varnholt_Plugin() = default;

// The host owns the plug-in object; deleting it leaves an open dialog alone.
Varnholt_Plugin::~Varnholt_Plugin() = default;

bool Varnholt_Plugin::initPlugin()
{
    // Called by the host through the vtable: nothing may propagate out of here.
    try {
        return startUp();
    } catch (...) {
        return false;
    }
}

bool Varnholt_Plugin::startUp()
{
    if (!InitMVAccess())
        return false;

    int major = 0, minor = 0, patch = 0;
    mv::mvGetVersionOfMorvane(&major, &minor, &patch);
    const bool recentEnough = major > 2 || (major == 2 && minor > 8) || (major == 2 && minor == 8 && patch >= 0);
    if (!recentEnough) {
        mv::mvMessageBox("Can not execute this plugin - Morvane version 2.8 or higher required.");
        return false;
    }

    if (!verifyVMR())
        return false;

    mv::mvShowLogPane();

    char banner[256];
    std::snprintf(banner, sizeof banner, "\n Starting %s Plugin %s, using Lumetra", varnholt_info::PluginName,
                  varnholt_info::PluginVersion);
    mv::mvLogText(banner);
    const QByteArray support =
        QByteArray("\n* Please check our support website (") + varnholt_info::SupportSite + ") for frequent updates.";
    mv::mvLogText(support.constData());
    const QByteArray contact = QByteArray("\n* For questions, suggestions and bugs please contact ") +
                               varnholt_info::AuthorName + " <" + varnholt_info::AuthorMail + ">.";
    mv::mvLogText(contact.constData());

    m_dialog.clear();
    return true;
}

bool Varnholt_Plugin::execute()
{
    try {
        openDialog();
    } catch (...) {
        // Out of memory while building the dialog: the host keeps running.
    }
    return true;
}

void Varnholt_Plugin::openDialog()
{
    mv::mvLogText("Executing plugin...");
    if (!m_dialog) {
        auto* dialog = new Varnholt(nullptr); // owned by the window system: deletes itself on close
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setPlugin(this);
        m_dialog = dialog;
    }
    static_cast<Varnholt*>(m_dialog.data())->show();
}

Varnholt* Varnholt_Plugin::dialog() const
{
    return static_cast<Varnholt*>(m_dialog.data());
}
