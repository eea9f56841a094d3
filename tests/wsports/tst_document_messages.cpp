// What loading a Workspace document reports, by text, for each kind of failure; and that
// loading goes on (or stops) as it should.
#include "TDocumentFixture.h"

#include <QComboBox>

namespace {

// These must match the shown text exactly; kHeading ends in a newline and each component line
// begins with one, which leaves a blank line between them.
const char* const kIncompatible =
    "Document failed to open, due to the following reason:\n"
    "Document is not compatible with this version of software.";
const char* const kNoMemory =
    "Document failed to open, due to the following reason:\n"
    "Memory could not be allocated.";
const char* const kHeading =
    "Following component(s) could not be loaded.\n"
    "Please ensure that you have installed required component(s) correctly.\n";

TRecord probeRecord(const QString& name, const QByteArray& text = "data")
{
    // Icon at (0,0), options 0, and the payload framed by probeData.
    return TRecord{NS_Utilities::classIdText(TestBundles::kProbe.bytes), name, false,
                   QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(0, 0), 0, probeData(text)};
}

} // namespace

using DocumentMessages = DocumentFixture;

TEST_F(DocumentMessages, NoPortMappingMeansNoMemory)
{
    // Without a port model the load stops with kNoMemory, builds nothing, and when fromComponent
    // is set returns the same text instead of showing it.
    workspace->setVirtualPorts(nullptr);
    TDocumentBuilder doc;
    doc.records = {probeRecord("Synth")};
    load(doc.bytes());
    EXPECT_EQ(warnings(), QStringList{kNoMemory});
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(load(doc.bytes(), true), kNoMemory);
}

TEST_F(DocumentMessages, OtherMajorVersionsAndShortHeadersAreRefused)
{
    // Refused in turn: major version 3, major version 1, and a header lacking the "Application
    // Name" field.
    for (const char* header : {"Version;3.00;Application Name;VELMAR Mixwarden", "Version;1.90;Application Name;X",
                               "Version;2.00;VELMAR Mixwarden"}) {
        // Cleared on every pass so each header is checked against its own single warning.
        prompter.shown.clear();
        TDocumentBuilder doc;
        doc.header = header;
        doc.records = {probeRecord("Synth")};
        load(doc.bytes());
        EXPECT_EQ(warnings(), QStringList{kIncompatible}) << header;
        EXPECT_TRUE(names().isEmpty()) << header;
    }
    prompter.shown.clear();
    TDocumentBuilder later;
    // A different minor version and application name are accepted without any prompt.
    later.header = "Version;2.50;Application Name;Somebody Else";
    later.records = {probeRecord("Synth")};
    load(later.bytes());
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_EQ(names(), QStringList{"Synth"});
}

TEST_F(DocumentMessages, MissingPortsAreListedThenTheDialogRemapsThem)
{
    TDocumentBuilder doc;
    const QUuid goneIn = QUuid::createUuid(), goneOut = QUuid::createUuid();
    // One input exists on this machine and one has an unknown identifier; the only output has an
    // unknown identifier but a saved name that does exist.
    doc.ports.ports[0] = {{sys(0, "In A"), "1;In A"}, {goneIn, "3;Keyboard [Synth]"}};
    doc.ports.ports[1] = {{goneOut, "2;Out X"}};
    doc.records = {probeRecord("Synth")};
    doc.syncFlags = {1};
    QStringList rows;
    // Stands in for the modal dialog: records each row's label with its proposed choice, moves
    // input row 1 to another choice and accepts.
    portMappingDlg::setRunner([&](portMappingDlg& dialog) {
        for (int d = 0; d < 2; ++d)
            for (int r = 0; r < dialog.table(d)->rowCount(); ++r)
                rows.append(dialog.table(d)->item(r, 0)->text() + " -> " + dialog.choiceBox(d, r)->currentText());
        dialog.choiceBox(0, 1)->setCurrentIndex(2); // Keyboard onto In B
        return int(QDialog::Accepted);
    });
    load(doc.bytes());
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].kind, "warning");
    EXPECT_EQ(prompter.shown[0].caption, "VELMAR Mixwarden");
    EXPECT_EQ(prompter.shown[0].text,
              "Following MIDI port(s) could not be found.\nInput:\nKeyboard [Synth]\nOutput:\nOut X");
    EXPECT_EQ(site.dialogs, 1);
    EXPECT_EQ(rows, (QStringList{"In A -> In A", "Keyboard [Synth] -> Not Assigned", "Out X -> Out X"}))
        << "the output is proposed by its saved name";
    EXPECT_EQ(names(), QStringList{"Synth"}) << "loading goes on";
    // The missing input keeps its own identifier in the Workspace list and is only mapped onto In
    // B.
    EXPECT_EQ(ports().wsPorts(0), (QList<QUuid>{sys(0, "In A"), goneIn}));
    EXPECT_EQ(ports().wsPortMap(0).value(goneIn), QList<QUuid>{sys(0, "In B")});
    EXPECT_EQ(ports().wsPortMap(1).value(goneOut), QList<QUuid>{sys(1, "Out X")});
}

TEST_F(DocumentMessages, ForAnOuterHostMissingPortsAreCollectedAndMappedAutomatically)
{
    TDocumentBuilder doc;
    const QUuid gone = QUuid::createUuid();
    doc.ports.ports[0] = {{sys(0, "In A"), "1;In A"}, {gone, "2;In B"}};
    doc.records = {TRecord{"{c0ffee00-dead-4000-8000-000000000999}", "Gone", false,
                           QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(0, 0), 0, "zz"}};
    doc.syncFlags = {1};
    // With fromComponent no prompt and no dialog appear; the port text, a blank line and the
    // component heading are returned together.
    const QString message = load(doc.bytes(), true);
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_EQ(site.dialogs, 0);
    EXPECT_EQ(message, QString("Following MIDI port(s) could not be found.\nInput:\nIn B") + "\n\n" + kHeading +
                           "\nComponent \"Gone\" - Status: <component not installed>");
    EXPECT_EQ(ports().wsPorts(0), QList<QUuid>{sys(0, "In A")}) << "no matching by name: the missing port leaves";
}

// An unknown class ID is listed as not installed, and the following probe record still loads.
TEST_F(DocumentMessages, ComponentsNotInstalledAreListedAndLaterRecordsLoad)
{
    TDocumentBuilder doc;
    doc.records = {TRecord{"{c0ffee00-dead-4000-8000-000000000999}", "Gone", false,
                           QRect(QPoint(0, 0), QPoint(-1, -1)), QPoint(0, 0), 0, "zz"},
                   probeRecord("Synth")};
    doc.syncFlags = {1, 1};
    load(doc.bytes());
    EXPECT_EQ(warnings(), QStringList{QString(kHeading) + "\nComponent \"Gone\" - Status: <component not installed>"});
    EXPECT_EQ(names(), QStringList{"Synth"});
}

TEST_F(DocumentMessages, RejectedDataIsReportedWithTheWrappersErrorText)
{
    // Every probe load now fails with this code; the wrappers are kept and each one is listed with
    // the wrapper's own error text, in record order.
    m_probe.configure("load=0x80004005");
    TDocumentBuilder doc;
    doc.records = {probeRecord("Synth"), probeRecord("Mixer")};
    doc.syncFlags = {1, 1};
    load(doc.bytes());
    ASSERT_EQ(names(), (QStringList{"Synth", "Mixer"})) << "the components stay";
    const QString status = workspace->wrappers()[0]->translateErrorCode(int(0x80004005));
    EXPECT_FALSE(status.isEmpty());
    EXPECT_EQ(warnings(), QStringList{QString(kHeading) + "\nComponent \"Synth\" - Status: " + status +
                                      "\nComponent \"Mixer\" - Status: " + status});
}

TEST_F(DocumentMessages, ADamagedRecordStopsLoadingAndKeepsWhatWasBuilt)
{
    TDocumentBuilder doc;
    doc.records = {probeRecord("First"), probeRecord("Second", QByteArray(64, 's'))};
    doc.syncFlags = {1, 1};
    const QByteArray bytes = doc.bytes();
    // Cut inside the second record's data.
    const int cut = bytes.indexOf(QByteArray(64, 's')) + 10;
    load(bytes.left(cut));
    EXPECT_EQ(names(), QStringList{"First"});
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_TRUE(prompter.shown[0].text.startsWith("The document is damaged")) << prompter.shown[0].text.toStdString();
}

TEST_F(DocumentMessages, DamagedPortSettingsAreReportedAndNothingIsBuilt)
{
    TDocumentBuilder doc;
    doc.records = {probeRecord("First")};
    doc.syncFlags = {1};
    QByteArray bytes = doc.bytes();
    // The first section count, right after header and geometry, claims far more than follows.
    const int at = bytes.indexOf(QByteArray::fromHex("00000008")) + 4 + 16;
    bytes.replace(at, 4, QByteArray::fromHex("7fffffff"));
    load(bytes);
    // Nothing is built, because the damage lies before any record.
    EXPECT_TRUE(names().isEmpty());
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_TRUE(prompter.shown[0].text.startsWith("The document is damaged")) << prompter.shown[0].text.toStdString();
}
