// Feeds arbitrary bytes to one of the simulated host's file readers. A reader must
// either return a document that is consistent with its header or fail cleanly.

#include "hostfiles.h"

#include <QFile>
#include <QString>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = QStringLiteral("/dev/shm/varnholt-fuzz-%1").arg(getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QString error;
#if defined(FUZZ_READER_vtc)
    if (auto vtc = morvane::readVtcFile(path, &error)) {
        const size_t n = vtc->expectedElements();
        if ((vtc->dataType == 1 ? vtc->ints.size() : vtc->floats.size()) != n)
            __builtin_trap();
    }
#elif defined(FUZZ_READER_voi)
    if (auto voi = morvane::readVoiFile(path, &error)) {
        for (const auto& region : voi->regions)
            if (region.coords.size() % 3 != 0)
                __builtin_trap();
    }
#elif defined(FUZZ_READER_prt)
    if (auto prt = morvane::readPrtFile(path, &error)) {
        for (const auto& cond : prt->conditions)
            if (cond.starts.size() != cond.ends.size())
                __builtin_trap();
    }
#endif
    return 0;
}
