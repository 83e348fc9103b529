/*
 * Runs three fixed host call sequences, each logging one set line on failure: linking a VTC and
 * then copying its header, loading a VOI set and then copying its set header, and copying the
 * current protocol's header. Each one stops at the first failing step, so the header is never read
 * after a failed link or load.
 */
#include "hostcalls.h"

#include "mvaccess.h"

#include <QByteArray>

namespace hostcalls {

bool linkVtc(const QByteArray& path, unsigned char* header)
{
    if (!mv::mvLinkVTCToCurrentVMR(path.constData(), 1)) {
        mv::mvLogText("Plugin> Failed to load VTC file. Please retry.");
        return false;
    }
    if (!mv::mvGetHeaderOfVTCOfCurrentVMR(header)) {
        mv::mvLogText("Plugin> Trouble with VTC file. Please retry.");
        return false;
    }
    return true;
}

bool loadVois(const QByteArray& path, unsigned char* header)
{
    if (!mv::mvLoadVOIs(path.constData())) {
        mv::mvLogText("Plugin> Could not load VOI file. Please retry.");
        return false;
    }
    if (!mv::mvGetVOIs(header)) {
        mv::mvLogText("Plugin>  Trouble with VOI. Please retry.");
        return false;
    }
    return true;
}

bool readProtocol(unsigned char* header)
{
    if (!mv::mvGetProtocol(header)) {
        mv::mvLogText("Plugin> Trouble with PRT file. Please retry.");
        return false;
    }
    return true;
}

} // namespace hostcalls
