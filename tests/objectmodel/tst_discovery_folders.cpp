// Discovery over the user's plug-in folder and the program's shipped one: order, missing
// folders, and the user's copy of a component winning over the shipped copy.

#include "KAVDiscovery.h"
#include "TBundle.h"
#include "TPluginFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace {

// Factory identifiers; some cases reuse kSynthId in both folders so that the user's and the
// shipped copy are the same factory.
const char* const kSynthId = "C0FFEE00-0000-4000-8000-0000000000F1";
const char* const kMonitorId = "C0FFEE00-0000-4000-8000-0000000000F2";
const char* const kLibrarianId = "C0FFEE00-0000-4000-8000-0000000000F3";

// A bundle written into one of the two folders ("user" or "shipped").
struct TBundleSpec {
    // Either "user" or "shipped", a directory under the test's temporary root.
    const char* folder;
    const char* bundle;   // directory name without ".bundle"
    const char* clsid;
    const char* name;
};

// A listed component: its name and the folder its bundle came from.
struct TListed {
    QString name;
    // The name of the bundle's parent directory, so "user" or "shipped".
    QString folder;
    bool operator==(const TListed&) const = default;
};

// Lets gtest print listed entries readably when the vectors differ.
void PrintTo(const TListed& l, std::ostream* os) { *os << "{" << l.name.toStdString() << " from " << l.folder.toStdString() << "}"; }

struct TFoldersCase {
    const char* label;
    bool userExists;
    bool shippedExists;
    std::vector<TBundleSpec> bundles;
    std::vector<TListed> expected; // empty: no list at all
};

void PrintTo(const TFoldersCase& c, std::ostream* os) { *os << c.label; }

void writeBundle(const QString& folder, const TBundleSpec& spec)
{
    // mkpath also creates the folder itself if it is missing, so a case's bundles belong only in
    // folders that the case marks as existing.
    QDir(folder).mkpath(QStringLiteral("%1.bundle").arg(spec.bundle));
    QFile file(QStringLiteral("%1/%2.bundle/Info.json").arg(folder, spec.bundle));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An Info.json with the executable, factory identifier, display name and type; no executable
    // file is written.
    const QJsonObject info{{"Executable", "none.so"},
                           {"MW2_KEY_CLSID", spec.clsid},
                           {"MW2_KEY_PLUGIN_NAME", spec.name},
                           {"MW2_KEY_TYPE", "2"}};
    file.write(QJsonDocument(info).toJson());
}

} // namespace

class TDiscoveryFolders : public ::testing::TestWithParam<TFoldersCase> {};

TEST_P(TDiscoveryFolders, UserFolderFirstAndWinning)
{
    const TFoldersCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString user = root.filePath("user");
    const QString shipped = root.filePath("shipped");
    // A folder that is left out stays absent, so discovery meets a missing directory as well as an
    // empty one.
    if (c.userExists) {
        ASSERT_TRUE(QDir().mkpath(user));
    }
    if (c.shippedExists) {
        ASSERT_TRUE(QDir().mkpath(shipped));
    }
    for (const TBundleSpec& spec : c.bundles)
        writeBundle(root.filePath(spec.folder), spec);

    // The user folder is passed first; the expected lists put its entries first and let them win
    // on a shared identifier.
    TPlugList* list = doEnumKAVPlugins({user, shipped});
    std::vector<TListed> listed;
    if (list)
        for (const TPlugDescription* d : *list) {
            const QString folder = QFileInfo(d->bundle->path()).dir().dirName();
            listed.push_back({d->name, folder});
        }
    // When nothing is found, the result is a null list rather than an empty one, in BothMissing
    // and BothEmpty alike.
    EXPECT_EQ(list == nullptr, c.expected.empty());
    EXPECT_EQ(listed, c.expected);
    // Called in both cases, including when the list is null.
    DisposeEnumKAVPlugins(list);

    // A shipped bundle left out is forgotten, so that its module can never serve the
    // factory in place of the user's copy.
    for (const TBundleSpec& spec : c.bundles) {
        // A bundle counts as kept when an expected entry has its name and folder.
        const bool kept = std::any_of(c.expected.begin(), c.expected.end(), [&spec](const TListed& l) {
            return l.name == spec.name && l.folder == spec.folder;
        });
        if (!kept && QString(spec.folder) == "shipped") {
            // forget must return false for the path of each shipped bundle that the listing
            // dropped.
            EXPECT_FALSE(TBundle::forget(root.filePath("shipped/%1.bundle").arg(spec.bundle))) << spec.name;
        }
    }
}

// The cases cover each folder alone, both folders missing or empty, order across folders, and a
// shared factory identifier under the same or another bundle name; the user's copy replaces the
// shipped one only across folders.
INSTANTIATE_TEST_SUITE_P(
    Discovery, TDiscoveryFolders,
    ::testing::Values(
        TFoldersCase{"UserOnly", true, false,
                     {{"user", "Synth", kSynthId, "User Synth"}},
                     {{"User Synth", "user"}}},
        TFoldersCase{"ShippedOnly", false, true,
                     {{"shipped", "Monitor", kMonitorId, "Shipped Monitor"}},
                     {{"Shipped Monitor", "shipped"}}},
        TFoldersCase{"BothMissing", false, false, {}, {}},
        TFoldersCase{"BothEmpty", true, true, {}, {}},
        TFoldersCase{"UserBeforeShipped", true, true,
                     {{"user", "Zeta", kSynthId, "User Synth"}, {"shipped", "Alpha", kMonitorId, "Shipped Monitor"}},
                     {{"User Synth", "user"}, {"Shipped Monitor", "shipped"}}},
        TFoldersCase{"SameFactoryUserWins", true, true,
                     {{"user", "Synth", kSynthId, "User Synth"},
                      {"shipped", "Synth", kSynthId, "Shipped Synth"},
                      {"shipped", "Librarian", kLibrarianId, "Shipped Librarian"}},
                     {{"User Synth", "user"}, {"Shipped Librarian", "shipped"}}},
        TFoldersCase{"SameFactoryUnderAnotherBundleNameUserWins", true, true,
                     {{"user", "MySynth", kSynthId, "User Synth"}, {"shipped", "Synth", kSynthId, "Shipped Synth"}},
                     {{"User Synth", "user"}}},
        // Within one folder nothing is left out, as with a single plug-in folder.
        TFoldersCase{"ShippedFolderKeepsItsOwnEntries", false, true,
                     {{"shipped", "A", kSynthId, "Shipped A"}, {"shipped", "B", kSynthId, "Shipped B"}},
                     {{"Shipped A", "shipped"}, {"Shipped B", "shipped"}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DiscoveryFolders, ShippedFolderOnlyWithoutPluginDirOverride)
{
    // applicationDirPath reads from the application object, so the test stops here without one.
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString shipped = shippedKAVDirectory(programFolder);
    EXPECT_TRUE(shipped.endsWith("/mixwarden/Plugins")) << shipped.toStdString();
    // An empty program folder yields an empty shipped directory.
    EXPECT_TRUE(shippedKAVDirectory({}).isEmpty());

    {
        // $MW2_PLUGIN_DIR names every plug-in on its own.
        TPluginFolder folder;
        // While the override is set, no shipped directory is searched and the override is the only
        // folder.
        EXPECT_TRUE(getShippedKAVDirectory().isEmpty());
        EXPECT_EQ(getKAVDirectories(), QStringList{folder.path()});
    }

    QTemporaryDir data;
    // The old values are saved for restoring afterwards; isNull tells an unset variable from one
    // set to an empty value.
    const QByteArray oldDir = qgetenv("MW2_PLUGIN_DIR");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qunsetenv("MW2_PLUGIN_DIR");
    // XDG_DATA_HOME points at a temporary folder so that the user folder's path is known.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    EXPECT_EQ(getShippedKAVDirectory(), shipped);
    // Without the override, the user folder under XDG_DATA_HOME comes first and the shipped
    // directory second.
    EXPECT_EQ(getKAVDirectories(), QStringList({data.path() + "/Velmar/MW2/Plugins", shipped}));
    // The checks above use EXPECT, not ASSERT, so these restoring lines still run when a check
    // fails.
    oldDir.isNull() ? qunsetenv("MW2_PLUGIN_DIR") : qputenv("MW2_PLUGIN_DIR", oldDir);
    oldData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldData);
}
