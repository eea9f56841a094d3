// The sample bundles of an installed tree (installed by the plugins_install_tree fixture):
// every bundle built lands, with its module and Info.json, in the folder the installed
// program searches, and its module loads from there.

#include "KAVDiscovery.h"
#include "TBundle.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>

#include <vector>

namespace {

struct TComponent {
    QString name;
    CFUUIDBytes clsid;
    std::int32_t type;
    bool operator==(const TComponent&) const = default;
};

void PrintTo(const TComponent& c, std::ostream* os) { *os << c.name.toStdString() << " 0x" << std::hex << c.type; }

std::vector<TComponent> components(const TPlugList* list)
{
    std::vector<TComponent> result;
    if (list)
        for (const TPlugDescription* d : *list)
            result.push_back({d->name, d->clsid, d->type});
    return result;
}

} // namespace

TEST(InstalledPlugins, SampleBundlesLandWhereTheInstalledProgramLooks)
{
    const QString programFolder = QStringLiteral(MW_INSTALL_PREFIX "/" MW_INSTALL_BINDIR);
    ASSERT_TRUE(QFileInfo(programFolder + "/mixwarden").isExecutable());
    const QString shipped = shippedKAVDirectory(programFolder);
    ASSERT_TRUE(shipped.startsWith(QStringLiteral(MW_INSTALL_PREFIX "/"))) << shipped.toStdString();

    TPlugList* installed = doEnumKAVPlugins({shipped});
    ASSERT_NE(installed, nullptr) << shipped.toStdString();
    QStringList names;
    for (TPlugDescription* d : *installed) {
        names.push_back(d->name);
        EXPECT_TRUE(d->bundle->path().startsWith(shipped)) << d->bundle->path().toStdString();
        EXPECT_TRUE(d->bundle->loadModule()) << d->name.toStdString();
    }
    EXPECT_EQ(names.join(", ").toStdString(), "Generic Synth Editor, MIDI Monitor, SysEx Librarian");

    // The same components as the build tree offers: no bundle is built but left uninstalled.
    TPlugList* built = doEnumKAVPlugins({QStringLiteral(MW_SAMPLE_PLUGINS_DIR)});
    EXPECT_EQ(components(installed), components(built));
    DisposeEnumKAVPlugins(built);
    DisposeEnumKAVPlugins(installed);
}
