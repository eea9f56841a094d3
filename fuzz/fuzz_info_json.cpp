// Reading a bundle's Info.json as plug-in discovery does: examining the bundle (factories and
// types), then every component description its keys give. The input is the file's content.
// Whatever it holds: no crash, one description per MW2_KEYS entry at most (and one past the
// last, which discovery drops for having no type), every description named, and the bundle can be forgotten again (nothing retained).
#include "FuzzSupport.h"
#include "KAVDiscovery.h"
#include "KAVUuidText.h"
#include "TBundle.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder; // one bundle folder, examined afresh each time
    const QString bundlePath = folder.filePath(QStringLiteral("Fuzz.bundle"));
    static const bool made = QDir().mkpath(bundlePath);
    FUZZ_CHECK(made);
    {
        QFile info(bundlePath + QStringLiteral("/Info.json"));
        FUZZ_CHECK(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(info.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }

    int index = 0;
    int descriptions = 0;
    TBundle* bundle = nullptr;
    for (;;) {
        const int previous = index;
        TPlugDescription* description = GetPlugDetails(bundlePath, QStringLiteral("Fuzz"), index);
        if (!description)
            break;
        ++descriptions;
        FUZZ_CHECK(description->bundle != nullptr && !description->name.isEmpty());
        bundle = description->bundle;
        description->bundle->release();
        delete description;
        if (index == previous)
            break;
        FUZZ_CHECK(index == previous + 1);
    }
    if (bundle) {
        const QJsonValue keys = bundle->info().value(QStringLiteral("MW2_KEYS"));
        // One per entry, and the one past the last (or the single keys), which has no type.
        FUZZ_CHECK(descriptions <= (keys.isArray() ? keys.toArray().size() : 0) + 1);
        const QJsonObject types = bundle->info().value(QStringLiteral("Types")).toObject();
        for (auto it = types.begin(); it != types.end(); ++it)
            TBundle::factoriesForType(NS_Utilities::uuidBytesFromText(it.key()));
        FUZZ_CHECK(bundle->retainCount() == 0);
        FUZZ_CHECK(TBundle::forget(bundlePath));
    }
    return 0;
}
