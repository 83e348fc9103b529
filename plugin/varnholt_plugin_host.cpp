// Small host services of the plug-in object; part of the widget-free bridge layer.

#include "hostrecords.h"
#include "mvaccess.h"
#include "varnholt_plugin.h"

// Passes document selection and log text straight to the host's mv calls, and checks a VOI file by
// loading it, reading its set header and accepting it only when the voxel size on all three axes
// is exactly 1.0.
void Varnholt_Plugin::setCurrentVMRDocument(int documentId)
{
    mv::mvSetAsCurrentDocument(documentId);
}

void Varnholt_Plugin::logMessage(const QString& text)
{
    mv::mvLogText(text.toUtf8().constData());
}

bool Varnholt_Plugin::verifyVOIResolution(const QString& path)
{
    if (!mv::mvLoadVOIs(path.toUtf8().constData())) {
        mv::mvLogText("Plugin> Could not load VOI file. Please retry.");
        return false;
    }
    unsigned char header[mv::VoiSetHeaderSize] = {};
    if (!mv::mvGetVOIs(header)) {
        mv::mvLogText("Plugin>  Trouble with VOI. Please retry.");
        return false;
    }
    // The three axes are consecutive four-byte floats from VoiSetVoxelSize on; the first size that
    // differs returns false, and no log line is written for it.
    for (int axis = 0; axis < 3; ++axis) {
        if (hostrec::readFloat(header, mv::VoiSetHeaderSize, hostrec::VoiSetVoxelSize + 4 * axis) != 1.0f)
            return false;
    }
    return true;
}
