#pragma once

// Readers and writers of the simulated host's file formats (docs/file-formats.md).
// A reader returns null and fills `error` with a one-line reason on any problem.

#include "hostdata.h"

namespace morvane {

MORVANEHOST_EXPORT std::shared_ptr<VtcData> readVtcFile(const QString& path, QString* error);
MORVANEHOST_EXPORT std::shared_ptr<VoiSet> readVoiFile(const QString& path, QString* error);
MORVANEHOST_EXPORT std::shared_ptr<ProtocolData> readPrtFile(const QString& path, QString* error);

MORVANEHOST_EXPORT bool writeVtcFile(const QString& path, const VtcData& vtc, QString* error);
MORVANEHOST_EXPORT bool writeVoiFile(const QString& path, const VoiSet& voi, QString* error);
MORVANEHOST_EXPORT bool writePrtFile(const QString& path, const ProtocolData& prt, QString* error);
MORVANEHOST_EXPORT bool writeVmrFile(const QString& path, int dimX, int dimY, int dimZ, QString* error);

} // namespace morvane
