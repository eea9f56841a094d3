// What a component receives from its wrapper, and in which order: creation, connection,
// the interface queries, icons and options, persistence and teardown.

#include "TWrapperFixture.h"

#include "ClientIMPClientServices.h"
#include "TAppMIDIIn.h"
#include "TMIDIPortAccessor.h"

#include <QUuid>

namespace {

// Builds the line the probe logs for a QueryInterface of the named interface. The default result
// "0x0" is what the Probe case expects for queries the component answers; pass kNoInterface for
// queries it refuses.
QString qi(const char* name, const char* result = "0x0")
{
    return QStringLiteral("IUnknown::QueryInterface(%1) -> %2").arg(QLatin1String(name), QLatin1String(result));
}

// Result text the probes log for a refused query. The EarlierRecall case expects it for every
// interface except IMPTotalRecallEarlier.
const char* const kNoInterface = "0x80000004";

// The log an instantiation produces up to and including MPConnect, with the class identifier in
// text form inside the MPInstanceSetup line. The failed-connection test expects exactly this,
// because nothing more is asked once MPConnect is refused.
QStringList creationLines(const CFUUIDBytes& clsid)
{
    return {QStringLiteral("ProbeFactory(type=IMPInitialise)"), qi("IMPInstanceSetup"),
            QStringLiteral("IMPInstanceSetup::MPInstanceSetup(factory=%1, type=IMPInitialise)").arg(uuidText(clsid)),
            qi("IMPInitialise"),
            QStringLiteral("IMPInitialise::MPConnect(host=set, output=set, mode=1, value=0, flags=0x40)")};
}

// The two ways a component can offer Ravuz Uzuvuv; the wrapper must treat them alike.
struct TRecallCase {
    // Bundle name, used both to look up the module and as the generated test-name suffix.
    const char* bundle;
    CFUUIDBytes clsid;
    // Case-specific part of the expected log, spliced between the creation lines and the
    // icon/sync-option calls.
    QStringList queriesAfterConnect; // log lines between MPConnect and MPGetIconURLs
    bool hasPages;
    bool hasFilter;
};

// Prints only the bundle name, so a failing parameter is reported as "Probe" or "EarlierRecall".
void PrintTo(const TRecallCase& c, std::ostream* os) { *os << c.bundle; }

class TRecallContract : public TWrapperTest, public ::testing::WithParamInterface<TRecallCase> {};

} // namespace

// Checks the full call order, which interfaces the wrapper keeps, the option mask, where error
// texts come from, and the order of teardown.
TEST_P(TRecallContract, CreatesConnectsAndQueriesInOrder)
{
    const TRecallCase& c = GetParam();
    // probe() resets the configuration and clears the log, so configure must come after it.
    TProbeAccess access = probe(c.bundle);
    access.configure("optionMask=6");
    // The recorder must exist before instantiate so that traces issued during creation are
    // captured.
    TTraceRecorder traces;

    bool ok = false;
    CKAVWrapper* wrapper = instantiate(describe(TestBundles::bundlePath(c.bundle), c.clsid), &ok);
    ASSERT_TRUE(ok);

    QStringList expected = creationLines(c.clsid);
    expected += c.queriesAfterConnect;
    // Every case ends with these two calls, asked on whichever recall interface answered.
    expected += {QStringLiteral("IMPTotalRecall::MPGetIconURLs()"), QStringLiteral("IMPTotalRecall::MPGetSyncOptions()")};
    EXPECT_EQ(access.log(), expected);

    EXPECT_NE(wrapper->component(), nullptr);
    EXPECT_NE(wrapper->initialise(), nullptr);
    EXPECT_NE(wrapper->totalRecall(), nullptr);
    // Only the Probe bundle answers IMPEventFilter and ISpecifyPropertyPages.
    EXPECT_EQ(wrapper->eventFilter() != nullptr, c.hasFilter);
    EXPECT_EQ(wrapper->pageClass() != nullptr, c.hasPages);
    // pageClass is dereferenced only when present; it holds the identifier GetPages reported.
    if (c.hasPages) {
        EXPECT_EQ(*wrapper->pageClass(), TestBundles::kProbePage);
    }
    EXPECT_TRUE(wrapper->recallEnabled());
    // MPGetSyncOptions returns the configured optionMask=6, and the wrapper keeps it unchanged.
    EXPECT_EQ(wrapper->optionMask(), 6u);
    // This trace appears exactly when no page class was kept, so it must be absent for Probe and
    // present for EarlierRecall.
    EXPECT_EQ(traces.traces().contains("KAV Component doesn't support ISpecifyPropertyPages Interface?"), !c.hasPages);

    // The Ravuz Uzuvuv interface is the one used for error texts, whichever name answered.
    access.clearLog();
    // Both cases expect the same text, so EarlierRecall's IMPTotalRecallEarlier answer is also
    // asked. The code comes through as the signed decimal -2147483640.
    EXPECT_EQ(wrapper->translateErrorCode(E_FAIL), QStringLiteral("Probe error -2147483640"));
    EXPECT_EQ(access.calls(), QStringList({"IMPTotalRecall::MPGetErrorText(-2147483640)"}));

    access.clearLog();
    delete wrapper;
    // Disconnect must come before the component's destructor. liveObjects() of 0 then shows that
    // every reference the wrapper took was released.
    EXPECT_EQ(access.calls(), QStringList({"IMPInitialise::MPDisconnect()", "CompProbe::~CompProbe()"}));
    EXPECT_EQ(access.liveObjects(), 0);
}

// The name generator appends the bundle name, which differs between the two cases, so the
// generated names stay unique.
INSTANTIATE_TEST_SUITE_P(
    Wrapper, TRecallContract,
    ::testing::Values(
        TRecallCase{"Probe", TestBundles::kProbe,
                    {qi("ISpecifyPropertyPages"), "ISpecifyPropertyPages::GetPages()", qi("IMPEventFilter"),
                     qi("IMPTotalRecall")},
                    true, true},
        TRecallCase{"EarlierRecall", TestBundles::kEarlierRecall,
                    {qi("ISpecifyPropertyPages", kNoInterface), qi("IMPEventFilter", kNoInterface),
                     qi("IMPTotalRecall", kNoInterface), qi("IMPTotalRecallEarlier")},
                    false, false}),
    [](const ::testing::TestParamInfo<TRecallCase>& info) { return std::string(info.param.bundle); });

TEST_F(TWrapperTest, FailedConnectionIsReportedAndTheComponentStillLetGo)
{
    TProbeAccess access = probe("Probe");
    // Makes the probe's MPConnect return this failing code instead of success.
    access.configure("connect=0x80000008");

    bool ok = true;
    CKAVWrapper* wrapper = instantiate(describe(TestBundles::bundlePath("Probe"), TestBundles::kProbe), &ok);
    EXPECT_FALSE(ok);
    // Nothing is asked after the refused connection.
    EXPECT_EQ(access.log(), creationLines(TestBundles::kProbe));
    // After a refused connection no further interfaces are queried, so none are kept.
    EXPECT_EQ(wrapper->totalRecall(), nullptr);
    EXPECT_EQ(wrapper->eventFilter(), nullptr);

    // The caller discards the wrapper; the component is disconnected and released.
    access.clearLog();
    delete wrapper;
    // MPDisconnect is still sent on deletion even though MPConnect failed.
    EXPECT_EQ(access.calls(), QStringList({"IMPInitialise::MPDisconnect()", "CompProbe::~CompProbe()"}));
    EXPECT_EQ(access.liveObjects(), 0);
    // m_wrappers holds QPointers, which null themselves on delete. Tests may therefore delete
    // wrappers directly without TearDown deleting them twice.
    EXPECT_EQ(liveWrappers(), 0);
}

// Components that never come into being: the wrapper reports failure and traces why.
struct TNoInstanceCase {
    const char* bundle;
    CFUUIDBytes clsid;
    // Probe configuration string; empty where the bundle or class identifier alone prevents
    // creation.
    const char* config;
};

void PrintTo(const TNoInstanceCase& c, std::ostream* os) { *os << c.bundle << " " << c.config; }

class TNoInstance : public TWrapperTest, public ::testing::WithParamInterface<TNoInstanceCase> {};

TEST_P(TNoInstance, FailsWithTraceAndNeverConnects)
{
    const TNoInstanceCase& c = GetParam();
    TProbeAccess access = probe(c.bundle);
    // An empty string is still passed to configure, after probe() has already reset the
    // configuration.
    access.configure(c.config);
    TTraceRecorder traces;

    bool ok = true;
    CKAVWrapper* wrapper = instantiate(describe(TestBundles::bundlePath(c.bundle), c.clsid), &ok);
    EXPECT_FALSE(ok);
    // instantiate still returns a wrapper on failure; it simply holds no component.
    EXPECT_EQ(wrapper->component(), nullptr);
    EXPECT_TRUE(traces.traces().contains("Failed to create instance."));
    delete wrapper;
    // No IMPInitialise call may appear at all, including MPDisconnect when the wrapper is deleted.
    for (const QString& line : access.calls())
        EXPECT_FALSE(line.startsWith("IMPInitialise::")) << line.toStdString();
    EXPECT_EQ(access.liveObjects(), 0);
}

// Covers three failure points: the factory returns null, the instance setup refuses, and the class
// identifier is one no bundle offers.
INSTANTIATE_TEST_SUITE_P(Wrapper, TNoInstance,
                         ::testing::Values(TNoInstanceCase{"Probe", TestBundles::kProbe, "factory=null"},
                                           TNoInstanceCase{"RefusingSetup", TestBundles::kRefusingSetup, ""},
                                           // A class identifier no bundle offers.
                                           TNoInstanceCase{"Probe", TestBundles::kMissingModule, ""}));

TEST_F(TWrapperTest, PersistentStreamIsAskedForOnce)
{
    TProbeAccess access = probe("Probe");
    CKAVWrapper* wrapper = instantiate(describe(TestBundles::bundlePath("Probe"), TestBundles::kProbe));
    access.clearLog();

    // The first call queries IPersistStream and keeps the answer; the second returns the kept
    // pointer, as the single logged query shows.
    IPersistStream* first = wrapper->getPersistStream();
    IPersistStream* second = wrapper->getPersistStream();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(access.log(), QStringList({qi("IPersistStream")}));

    // The kept reference is given back with the rest.
    delete wrapper;
    // A liveObjects() of 0 shows the destructor also releases the cached stream reference.
    EXPECT_EQ(access.liveObjects(), 0);
}

TEST_F(TWrapperTest, PersistentStreamOfAComponentWithoutOneIsNull)
{
    TProbeAccess access = probe("EarlierRecall");
    // With this setting EarlierRecall does not answer IPersistStream, so getPersistStream must
    // return null.
    access.configure("answer=IMPInstanceSetup");
    CKAVWrapper* wrapper = instantiate(describe(TestBundles::bundlePath("EarlierRecall"), TestBundles::kEarlierRecall));
    EXPECT_EQ(wrapper->getPersistStream(), nullptr);
    delete wrapper;
    EXPECT_EQ(access.liveObjects(), 0);

    // And a wrapper whose component never came into being asks nobody.
    access.configure("factory=null");
    CKAVWrapper* empty = instantiate(describe(TestBundles::bundlePath("EarlierRecall"), TestBundles::kEarlierRecall));
    access.clearLog();
    EXPECT_EQ(empty->getPersistStream(), nullptr);
    EXPECT_TRUE(access.log().isEmpty());
    delete empty;
}

TEST_F(TWrapperTest, ConstructionTakesTheDescription)
{
    TPlugDescription description = describe(TestBundles::bundlePath("Probe"), TestBundles::kProbe, "Probe Synth",
                                            "file:///icons/probe.png", 0x1012);
    ASSERT_NE(description.bundle, nullptr);
    // Baseline taken before construction, so the test can show the wrapper adds exactly one retain
    // and gives back exactly that one.
    const std::uint32_t retained = description.bundle->retainCount();

    CKAVWrapper* wrapper = makeWrapper(description, "Synth 1");
    EXPECT_EQ(wrapper->text(), QStringLiteral("Synth 1"));
    // text() and componentName() both start from the name argument; the description's own name
    // goes to pluginName().
    EXPECT_EQ(wrapper->componentName(), QStringLiteral("Synth 1"));
    EXPECT_EQ(wrapper->pluginName(), QStringLiteral("Probe Synth"));
    EXPECT_EQ(wrapper->descriptionIcon(), QStringLiteral("file:///icons/probe.png"));
    EXPECT_EQ(wrapper->type(), 0x1012);
    EXPECT_EQ(wrapper->classID(), TestBundles::kProbe);
    EXPECT_EQ(wrapper->bundle(), description.bundle);
    // The wrapper retains the bundle, while the description keeps no extra reference of its own.
    EXPECT_EQ(description.bundle->retainCount(), retained + 1);
    EXPECT_STREQ(wrapper->metaObject()->className(), "CKAVWrapper");

    // Starting state: nothing held, Ravuz Uzuvuv off, no editor, geometry invalid.
    EXPECT_EQ(wrapper->component(), nullptr);
    EXPECT_FALSE(wrapper->recallEnabled());
    EXPECT_EQ(wrapper->optionMask(), 0u);
    EXPECT_EQ(wrapper->pageClass(), nullptr);
    EXPECT_FALSE(wrapper->isPropPageVisible());
    // Equal to a default-constructed QRect, which is null.
    EXPECT_EQ(wrapper->savedGeometry(), QRect(QPoint(0, 0), QPoint(-1, -1)));
    EXPECT_FALSE(wrapper->zoomed());
    EXPECT_EQ(wrapper->syncThread(), nullptr);

    // A wrapper that never instantiated goes quietly and gives its bundle back.
    delete wrapper;
    EXPECT_EQ(description.bundle->retainCount(), retained);
}

TEST_F(TWrapperTest, DeletingTheWrapperReleasesTheComponent)
{
    TProbeAccess access = probe("Probe");
    // A QPointer lets the test observe that the fixture's deleteWrappers really destroyed the
    // wrapper.
    QPointer<CKAVWrapper> wrapper = instantiate(describe(TestBundles::bundlePath("Probe"), TestBundles::kProbe));
    EXPECT_EQ(access.liveObjects(), 1);
    // This is the same path TearDown takes for wrappers a test leaves behind.
    deleteWrappers();
    EXPECT_TRUE(wrapper.isNull());
    EXPECT_EQ(access.liveObjects(), 0);
    EXPECT_TRUE(access.calls().contains("IMPInitialise::MPDisconnect()"));
}

TEST_F(TWrapperTest, SetComponentNameIgnoresEmptyNames)
{
    CKAVWrapper* wrapper = makeWrapper(describe(TestBundles::bundlePath("Probe"), TestBundles::kProbe), "Synth 1");
    // An empty name leaves both componentName and text unchanged.
    wrapper->setComponentName(QString());
    EXPECT_EQ(wrapper->componentName(), QStringLiteral("Synth 1"));
    EXPECT_EQ(wrapper->text(), QStringLiteral("Synth 1"));

    // A non-empty name updates componentName and text together.
    wrapper->setComponentName("Mixer 2");
    EXPECT_EQ(wrapper->componentName(), QStringLiteral("Mixer 2"));
    EXPECT_EQ(wrapper->text(), QStringLiteral("Mixer 2"));
}

namespace {

// One input port as the Workspace port list, so that components can advise usages of it.
class TOnePort : public TMIDIPortAccessor {
public:
    // Registers a single entry under list 0 so MPAdvisePortName can resolve the port identifier.
    explicit TOnePort(const QUuid& id) { m_ports[0].insert(id, QStringLiteral("1;Port A")); }
};

} // namespace

TEST_F(TWrapperTest, PortUsagesOfTheComponentAreFreedWithTheWrapper)
{
    probe("Probe");
    const QUuid port = QUuid::createUuid();
    TOnePort ports(port);
    // The host must know the workspace ports before a component can advise a usage of one.
    m_host->setWorkspacePorts(&ports);

    CKAVWrapper* wrapper = instantiate(describe(TestBundles::bundlePath("Probe"), TestBundles::kProbe));
    ASSERT_NE(wrapper->component(), nullptr);

    void* answer = nullptr;
    ASSERT_EQ(m_host->QueryInterface(IID_IMPClientServices2, &answer), S_OK);
    auto* services = static_cast<IMPClientServices2*>(answer);
    CFUUIDBytes identity{};
    // toRfc4122 yields the 16 identifier bytes, which are copied straight into the CFUUIDBytes
    // record.
    const QByteArray bytes = port.toRfc4122();
    std::memcpy(identity.bytes, bytes.constData(), sizeof identity.bytes);
    char16_t name[] = u"MIDI A";
    // The wrapper's component is passed as the usage owner; the wrapper later frees usages by that
    // owner.
    ASSERT_EQ(services->MPAdvisePortName(eMPPortUsageAdd, &identity, name, nullptr, wrapper->component(), 5), S_OK);
    EXPECT_TRUE(m_host->portInUse(port));

    delete wrapper;
    // Deleting the wrapper must remove every usage its component advised.
    EXPECT_FALSE(m_host->portInUse(port));

    // Releases the reference QueryInterface added, then clears the workspace ports before the
    // local TOnePort goes out of scope.
    services->Release();
    m_host->disposeMPPortData();
    m_host->setWorkspacePorts(nullptr);
}

TEST_F(TWrapperTest, DestroyedWrapperLeavesNoFilterOnOpenInputs)
{
    // Input 1 must actually open for the endpoint check to mean anything; otherwise the test is
    // skipped.
    if (!m_host->requestPort(0, 1))
        GTEST_SKIP() << "no MIDI input 1 to open (the tests run with MW2_MIDI_DRIVER=virtual)";
    probe("Probe");
    CKAVWrapper* wrapper = instantiate(describe(TestBundles::bundlePath("Probe"), TestBundles::kProbe));
    IMPEventFilter* filter = wrapper->eventFilter();
    ASSERT_NE(filter, nullptr);
    // Attaches the component's filter to the open input, as the main window would.
    m_host->attachEventFilter(filter);
    ASSERT_TRUE(m_host->inputEndpoint(1)->hasEventFilter(filter));

    // Deleted without the main window detaching it first: the endpoint must not keep a
    // filter whose component is about to be released.
    delete wrapper;
    EXPECT_FALSE(m_host->inputEndpoint(1)->hasEventFilter(filter));
    // Pairs with requestPort, so that no input stays open for later tests.
    m_host->releasePort(0, 1);
}
