/*
 * Holds one pointer for each host entry point and fills them by looking the names up with dlsym in
 * the running process's global symbol table. The pointers start null, and other code calls them
 * directly, so InitMVAccess must succeed before any of them is used. A missing version entry point
 * ends the lookup at once and writes no warning. Otherwise every remaining name is tried, so a
 * single warning lists all the missing ones together.
 */
#include "mvaccess.h"

#include <QStringList>
#include <QtGlobal>

#include <dlfcn.h>

namespace mv {

GetVersionOfMorvane mvGetVersionOfMorvane = nullptr;
ShowLogPane mvShowLogPane = nullptr;
LogText mvLogText = nullptr;
MessageBox mvMessageBox = nullptr;
GetCurrentVMR mvGetCurrentVMR = nullptr;
GetNumberOfDocsInWorkspace mvGetNumberOfDocsInWorkspace = nullptr;
GetDocumentType mvGetDocumentType = nullptr;
GetDocumentTypeName mvGetDocumentTypeName = nullptr;
SetAsCurrentDocument mvSetAsCurrentDocument = nullptr;
GetIDOfCurrentDocument mvGetIDOfCurrentDocument = nullptr;
GetMainHeaderOfCurrentVMR mvGetMainHeaderOfCurrentVMR = nullptr;
LinkVTCToCurrentVMR mvLinkVTCToCurrentVMR = nullptr;
GetHeaderOfVTCOfCurrentVMR mvGetHeaderOfVTCOfCurrentVMR = nullptr;
GetVTCFloatDataOfCurrentVMR mvGetVTCFloatDataOfCurrentVMR = nullptr;
GetVTCIntDataOfCurrentVMR mvGetVTCIntDataOfCurrentVMR = nullptr;
LoadVOIs mvLoadVOIs = nullptr;
GetVOIs mvGetVOIs = nullptr;
GetVOI mvGetVOI = nullptr;
LoadProtocol mvLoadProtocol = nullptr;
GetProtocol mvGetProtocol = nullptr;
GetProtocolCondition mvGetProtocolCondition = nullptr;

} // namespace mv

namespace {

template <typename Fn> void resolve(void* handle, const char* name, Fn& slot, QStringList& missing)
{
    // dlsym returns a void pointer, which is cast to the slot's function-pointer type. A name that
    // is not found stores null, replacing any earlier value in the slot.
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!slot)
        missing << QString::fromLatin1(name);
}

} // namespace

bool InitMVAccess()
{
    // The handle of the process itself is never closed: the table stays valid for as
    // long as the library is loaded.
    static void* self = nullptr;
    // dlopen with a null name gives the handle of the main program and the libraries it has
    // loaded. The handle is opened once and kept in the static for later calls.
    if (!self)
        self = dlopen(nullptr, RTLD_LAZY);
    if (!self)
        return false;

    // Checked on its own and first: without this entry point the process is not taken to be the
    // host at all.
    mv::mvGetVersionOfMorvane = reinterpret_cast<mv::GetVersionOfMorvane>(dlsym(self, "mvGetVersionOfMorvane"));
    if (!mv::mvGetVersionOfMorvane)
        return false;

    QStringList missing;
    resolve(self, "mvShowLogPane", mv::mvShowLogPane, missing);
    resolve(self, "mvLogText", mv::mvLogText, missing);
    resolve(self, "mvMessageBox", mv::mvMessageBox, missing);
    resolve(self, "mvGetCurrentVMR", mv::mvGetCurrentVMR, missing);
    resolve(self, "mvGetNumberOfDocsInWorkspace", mv::mvGetNumberOfDocsInWorkspace, missing);
    resolve(self, "mvGetDocumentType", mv::mvGetDocumentType, missing);
    resolve(self, "mvGetDocumentTypeName", mv::mvGetDocumentTypeName, missing);
    resolve(self, "mvSetAsCurrentDocument", mv::mvSetAsCurrentDocument, missing);
    resolve(self, "mvGetIDOfCurrentDocument", mv::mvGetIDOfCurrentDocument, missing);
    resolve(self, "mvGetMainHeaderOfCurrentVMR", mv::mvGetMainHeaderOfCurrentVMR, missing);
    resolve(self, "mvLinkVTCToCurrentVMR", mv::mvLinkVTCToCurrentVMR, missing);
    resolve(self, "mvGetHeaderOfVTCOfCurrentVMR", mv::mvGetHeaderOfVTCOfCurrentVMR, missing);
    resolve(self, "mvGetVTCFloatDataOfCurrentVMR", mv::mvGetVTCFloatDataOfCurrentVMR, missing);
    resolve(self, "mvGetVTCIntDataOfCurrentVMR", mv::mvGetVTCIntDataOfCurrentVMR, missing);
    resolve(self, "mvLoadVOIs", mv::mvLoadVOIs, missing);
    resolve(self, "mvGetVOIs", mv::mvGetVOIs, missing);
    resolve(self, "mvGetVOI", mv::mvGetVOI, missing);
    resolve(self, "mvLoadProtocol", mv::mvLoadProtocol, missing);
    resolve(self, "mvGetProtocol", mv::mvGetProtocol, missing);
    resolve(self, "mvGetProtocolCondition", mv::mvGetProtocolCondition, missing);

    // False is returned even though the names that were found keep their resolved pointers.
    if (!missing.isEmpty()) {
        qWarning("Varnholt: the host lacks entry points the plug-in needs: %s",
                 qPrintable(missing.join(QStringLiteral(", "))));
        return false;
    }
    return true;
}
