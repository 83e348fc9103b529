#pragma once

// C entry points of the simulated host. The plug-in never includes this header: it
// resolves the names at run time, exactly as it would inside the real application.

#include "hostexport.h"

extern "C" {

MORVANEHOST_EXPORT int mvGetVersionOfMorvane(int* major, int* minor, int* patch);
MORVANEHOST_EXPORT void mvShowLogPane();
MORVANEHOST_EXPORT void mvLogText(const char* text);
MORVANEHOST_EXPORT void mvMessageBox(const char* text);
MORVANEHOST_EXPORT void* mvGetCurrentVMR(int* dimX, int* dimY, int* dimZ);
MORVANEHOST_EXPORT int mvGetNumberOfDocsInWorkspace();
MORVANEHOST_EXPORT int mvGetDocumentType(int index);
MORVANEHOST_EXPORT const char* mvGetDocumentTypeName(int index);
MORVANEHOST_EXPORT int mvSetAsCurrentDocument(int index);
MORVANEHOST_EXPORT int mvGetIDOfCurrentDocument();
MORVANEHOST_EXPORT int mvGetMainHeaderOfCurrentVMR(void* header);

MORVANEHOST_EXPORT int mvLinkVTCToCurrentVMR(const char* path, int flag);
MORVANEHOST_EXPORT int mvGetHeaderOfVTCOfCurrentVMR(void* header);
MORVANEHOST_EXPORT float* mvGetVTCFloatDataOfCurrentVMR();
MORVANEHOST_EXPORT short* mvGetVTCIntDataOfCurrentVMR();
MORVANEHOST_EXPORT int mvLoadVOIs(const char* path);
MORVANEHOST_EXPORT int mvGetVOIs(void* header);
MORVANEHOST_EXPORT int* mvGetVOI(int index, void* record);
MORVANEHOST_EXPORT int mvLoadProtocol(const char* path);
MORVANEHOST_EXPORT int mvGetProtocol(void* header);
MORVANEHOST_EXPORT int mvGetProtocolCondition(int index, void* record);

} // extern "C"
