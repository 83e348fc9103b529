/*
 * Checks that the host has a usable VMR open, checks a VOI set's voxel size, and passes document
 * switching and log text through to the host's function table.
 */
#include "hostgateway.h"

#include "hostcalls.h"
#include "mvaccess.h"

#include "model/hostrecords.h"

HostGateway::~HostGateway() = default;

bool HostGateway::verifyVMR()
{
    int dims[3] = {0, 0, 0};
    if (!mv::mvGetCurrentVMR(&dims[0], &dims[1], &dims[2])) {
        mv::mvMessageBox("This plugin requires a VMR to operate. Make sure that a VMR is open and that its window "
                         "is selected.");
        return false;
    }
    if (dims[0] != 256 || dims[1] != 256 || dims[2] != 256) {
        mv::mvMessageBox("This plugin requires a VMR with \"256\" dimensions, preferentially a VMR in Talairach "
                         "space.");
        return false;
    }
    return true;
}

void HostGateway::setCurrentVMRDocument(int documentId)
{
    mv::mvSetAsCurrentDocument(documentId);
}

void HostGateway::logMessage(const QString& text)
{
    mv::mvLogText(text.toUtf8().constData());
}

// Both Unreadable and WrongResolution give false; only Unreadable leaves a reason in the host's
// log.
bool HostGateway::verifyVOIResolution(const QString& path)
{
    return checkVOI(path) == VoiCheck::Accepted;
}

HostGateway::VoiCheck HostGateway::checkVOI(const QString& path)
{
    unsigned char header[mv::VoiSetHeaderSize] = {};
    if (!hostcalls::loadVois(path.toUtf8(), header))
        return VoiCheck::Unreadable;
    // The set header holds three consecutive 4-byte floats starting at VoiSetVoxelSize, one per
    // axis. Each must be exactly 1.0f, so a value of 2.0f on any axis gives WrongResolution.
    for (int axis = 0; axis < 3; ++axis) {
        if (hostrec::readFloat(header, mv::VoiSetHeaderSize, hostrec::VoiSetVoxelSize + 4 * axis) != 1.0f)
            return VoiCheck::WrongResolution;
    }
    return VoiCheck::Accepted;
}

void HostGateway::showLog()
{
    if (mv::mvShowLogPane)
        mv::mvShowLogPane();
}
