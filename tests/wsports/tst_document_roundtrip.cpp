// The whole Workspace document: a hand-built document with several probe components and
// Workspace ports loads and saves back byte for byte; ports reach the components.
#include "TDocumentFixture.h"

using DocumentRoundTrip = DocumentFixture;

// Three records differ in icon position, options and payload size, including an empty payload.
TEST_F(DocumentRoundTrip, SeveralComponentsSaveBackByteForByte)
{
    TDocumentBuilder doc;
    const QUuid a = sys(0, "In A"), x = sys(1, "Out X");
    doc.ports.ports[0] = {{a, "1;In A"}};
    doc.ports.ports[1] = {{x, "1;Out X"}};
    doc.arrangement = 1;
    doc.sorting = 1;
    TRecord r1{probeClsid(), "Synth", false, QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(0, 0), 0x3, probeData("synth bytes")};
    TRecord r2{probeClsid(), "Mixer", false, QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(120, 40), 0x0, probeData(QByteArray(300, '\x7f'))};
    TRecord r3{probeClsid(), "Drums", false, QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(7, 300), 0x10, probeData("")};
    doc.records = {r1, r2, r3};
    // One flag per record; 1 and 0 show up as each wrapper's recallEnabled.
    doc.syncFlags = {1, 0, 1};
    const QByteArray expected = doc.bytes();

    load(expected);
    EXPECT_TRUE(prompter.shown.isEmpty()) << warnings().join("|").toStdString();
    ASSERT_EQ(names(), (QStringList{"Synth", "Mixer", "Drums"}));
    const QList<CKAVWrapper*> w = workspace->wrappers();
    EXPECT_TRUE(w[0]->recallEnabled());
    EXPECT_FALSE(w[1]->recallEnabled());
    EXPECT_EQ(w[2]->optionMask(), 0x10u);
    EXPECT_EQ(w[1]->iconPosition(), QPoint(120, 40));
    // Compared as space-separated hex so a mismatch points to the differing byte.
    EXPECT_EQ(save().toHex(' '), expected.toHex(' '));
}

TEST_F(DocumentRoundTrip, EmptyWorkspaceWithSelectedPorts)
{
    // Both inputs and the single output are selected with no document loaded; the save must match
    // a builder with these port lists and no records.
    QList<int> selection[2] = {{0, 1}, {0}};
    ports().updateSelectedPorts(nullptr, selection, true, false);
    TDocumentBuilder doc;
    doc.ports.ports[0] = {{sys(0, "In A"), "1;In A"}, {sys(0, "In B"), "2;In B"}};
    doc.ports.ports[1] = {{sys(1, "Out X"), "1;Out X"}};
    EXPECT_EQ(save().toHex(' '), doc.bytes().toHex(' '));
}

TEST_F(DocumentRoundTrip, ComponentsSeeTheDocumentsWorkspacePorts)
{
    TDocumentBuilder doc;
    // Its own identifier rather than a system port's, so the test can tell which identity reaches
    // the components.
    const QUuid w = QUuid::createUuid(); // a Workspace port of its own, mapped onto In B
    doc.ports.maps[0] = {{w, {sys(0, "In B")}}};
    doc.ports.ports[0] = {{w, "2;In B"}};
    doc.records = {TRecord{probeClsid(), "Synth", false, QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(0, 0), 0, probeData("s")}};
    doc.syncFlags = {1};
    load(doc.bytes());
    EXPECT_TRUE(prompter.shown.isEmpty());
    tagMPPORTDATA data{};
    workspace->hostContext()->MPGetPorts(0, &data);
    ASSERT_EQ(data.count, 1u);
    EXPECT_EQ(data.ports[0].port, 2u);
    // Components receive the document's Workspace identifier, not the identifier of the system
    // port it is mapped onto.
    EXPECT_EQ(QUuid::fromRfc4122(QByteArrayView(data.ports[0].identity.bytes, 16)), w);
    std::free(data.ports[0].name);
    std::free(data.ports);
    EXPECT_EQ(save().toHex(' '), doc.bytes().toHex(' '));
}

TEST_F(DocumentRoundTrip, RavuzUzuvuvFlagsAreMatchedByRecordNotByWrapper)
{
    TDocumentBuilder doc;
    const QString missing = QStringLiteral("{c0ffee00-dead-4000-8000-000000000999}");
    doc.records = {TRecord{missing, "Gone", false, QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(0, 0), 0, "xx"},
                   TRecord{probeClsid(), "Kept", false, QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(0, 0), 0, probeData("k")},
                   TRecord{probeClsid(), "Off", false, QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(0, 0), 0, probeData("o")}};
    // The not-installed record uses flag 0, so "Kept" takes 1 and "Off" takes 0; matching by
    // wrapper index would give "Kept" 0 instead.
    doc.syncFlags = {0, 1, 0};
    load(doc.bytes());
    ASSERT_EQ(names(), (QStringList{"Kept", "Off"}));
    EXPECT_TRUE(workspace->wrappers()[0]->recallEnabled());
    EXPECT_FALSE(workspace->wrappers()[1]->recallEnabled());
}

TEST_F(DocumentRoundTrip, WithoutMinorVersionEveryComponentKeepsRavuzUzuvuv)
{
    TDocumentBuilder doc;
    doc.minorVersion = false;
    doc.records = {TRecord{probeClsid(), "One", false, QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(0, 0), 0, probeData("1")}};
    // With no flag list, recall stays enabled and no warning is shown.
    load(doc.bytes());
    ASSERT_EQ(names(), QStringList{"One"});
    EXPECT_TRUE(workspace->wrappers()[0]->recallEnabled());
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(DocumentRoundTrip, AFailingSaveEndsTheRecordList)
{
    TDocumentBuilder doc;
    for (const char* name : {"First", "Second", "Third"})
        doc.records.append(TRecord{probeClsid(), name, false, QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(0, 0), 0, probeData(name)});
    doc.syncFlags = {1, 1, 1};
    load(doc.bytes());
    ASSERT_EQ(names().size(), 3);
    // Configured only after loading, so every save from here on fails.
    m_probe.configure("save=0x80004005");
    int result = 0;
    const QByteArray saved = save(&result);
    EXPECT_EQ(result, int(0x80004005));
    TDocumentBuilder firstOnly = doc;
    firstOnly.records = {doc.records[0]};
    firstOnly.syncFlags = {1};
    // The failing component's record is left out entirely and the list ends after the first
    // record.
    EXPECT_EQ(saved.toHex(' '), firstOnly.bytes().toHex(' ')) << "the record stays complete, then the end";
    // Reset before reloading so the truncated document can be read back.
    m_probe.configure("save=0");
    load(saved);
    EXPECT_EQ(names(), QStringList{"First"});
}

// Every record is saved and loaded through a stream over its own bytes only: a component that
// keeps the stream it was given cannot reach the next record's bytes with it.
TEST_F(DocumentRoundTrip, AKeptStreamCannotReachTheNextRecord)
{
    TDocumentBuilder doc;
    for (const char* name : {"First", "Second", "Third"})
        doc.records.append(TRecord{probeClsid(), name, false, QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(0, 0), 0, probeData(name)});
    doc.syncFlags = {1, 1, 1};
    // The probe keeps each stream it is given and tries it again later; the log shows what those
    // attempts achieved.
    m_probe.configure("keepStream=1");
    m_probe.clearLog();
    load(doc.bytes());
    ASSERT_EQ(names().size(), 3);
    const QString failedRead = QStringLiteral("kept stream Read -> 0x80000008, done=0");
    // Exactly two failed reads with nothing transferred (done=0).
    EXPECT_EQ(m_probe.calls().filter("kept stream"), QStringList({failedRead, failedRead}));

    m_probe.clearLog();
    const QByteArray saved = save();
    const QString failedWrite = QStringLiteral("kept stream Write -> 0x80000008, done=0");
    EXPECT_EQ(m_probe.calls().filter("kept stream"), QStringList({failedWrite, failedWrite, failedWrite}));
    // The kept streams write nothing stray, so the saved document still matches byte for byte.
    EXPECT_EQ(saved.toHex(' '), doc.bytes().toHex(' '));
}
