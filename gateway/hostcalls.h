#pragma once

// Host calls that always come in the same order with the same log line on failure:
// linking a VTC and reading its header, loading a VOI set and reading its header, reading
// the current protocol's header. Loading, protocol parsing and the file checks share them,
// so a failing file logs the same line wherever it is read.

class QByteArray;

namespace hostcalls {

// Links the VTC at `path` to the current VMR and copies its header into `header`.
bool linkVtc(const QByteArray& path, unsigned char* header);

// Loads the VOI set at `path` and copies its set header into `header`.
bool loadVois(const QByteArray& path, unsigned char* header);

// Copies the current protocol's header (the one last loaded or linked) into `header`.
bool readProtocol(unsigned char* header);

} // namespace hostcalls
