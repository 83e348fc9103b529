#pragma once

// The host's function table. The plug-in never links against the host: InitMVAccess
// looks every entry point up by name in the running process. The pointers live in a
// namespace so that they can never collide with the host's own C symbols when the
// plug-in's code is linked into a test executable that also contains the host.

#include "model/hostrecords.h"

namespace mv {

using GetVersionOfMorvane = int (*)(int*, int*, int*);
using ShowLogPane = void (*)();
using LogText = void (*)(const char*);
using MessageBox = void (*)(const char*);
using GetCurrentVMR = void* (*)(int*, int*, int*);
using GetNumberOfDocsInWorkspace = int (*)();
using GetDocumentType = int (*)(int);
using GetDocumentTypeName = const char* (*)(int);
using SetAsCurrentDocument = int (*)(int);
using GetIDOfCurrentDocument = int (*)();
using GetMainHeaderOfCurrentVMR = int (*)(void*);
using LinkVTCToCurrentVMR = int (*)(const char*, int);
using GetHeaderOfVTCOfCurrentVMR = int (*)(void*);
using GetVTCFloatDataOfCurrentVMR = float* (*)();
using GetVTCIntDataOfCurrentVMR = short* (*)();
using LoadVOIs = int (*)(const char*);
using GetVOIs = int (*)(void*);
using GetVOI = int* (*)(int, void*);
using LoadProtocol = int (*)(const char*);
using GetProtocol = int (*)(void*);
using GetProtocolCondition = int (*)(int, void*);

extern GetVersionOfMorvane mvGetVersionOfMorvane;
extern ShowLogPane mvShowLogPane;
extern LogText mvLogText;
extern MessageBox mvMessageBox;
extern GetCurrentVMR mvGetCurrentVMR;
extern GetNumberOfDocsInWorkspace mvGetNumberOfDocsInWorkspace;
extern GetDocumentType mvGetDocumentType;
extern GetDocumentTypeName mvGetDocumentTypeName;
extern SetAsCurrentDocument mvSetAsCurrentDocument;
extern GetIDOfCurrentDocument mvGetIDOfCurrentDocument;
extern GetMainHeaderOfCurrentVMR mvGetMainHeaderOfCurrentVMR;
extern LinkVTCToCurrentVMR mvLinkVTCToCurrentVMR;
extern GetHeaderOfVTCOfCurrentVMR mvGetHeaderOfVTCOfCurrentVMR;
extern GetVTCFloatDataOfCurrentVMR mvGetVTCFloatDataOfCurrentVMR;
extern GetVTCIntDataOfCurrentVMR mvGetVTCIntDataOfCurrentVMR;
extern LoadVOIs mvLoadVOIs;
extern GetVOIs mvGetVOIs;
extern GetVOI mvGetVOI;
extern LoadProtocol mvLoadProtocol;
extern GetProtocol mvGetProtocol;
extern GetProtocolCondition mvGetProtocolCondition;

using hostrec::ConditionRecordSize;
using hostrec::ProtocolHeaderSize;
using hostrec::VmrMainHeaderSize;
using hostrec::VoiRecordSize;
using hostrec::VoiSetHeaderSize;
using hostrec::VtcHeaderSize;

} // namespace mv

// Resolves the table. False when the process does not look like the host (no version
// entry point) or when one of the entry points the plug-in calls is missing, so that no
// null pointer is ever called; the missing names are written as a warning.
bool InitMVAccess();
