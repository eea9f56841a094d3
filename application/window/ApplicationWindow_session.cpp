// Main window: first session, open-document requests, new sessions and the menu slots.
#include "ApplicationWindow.h"

#include "CAppServer.h"
#include "MIDIDriverChoice.h"
#include "NS_Help.h"
#include "NS_Utilities.h"
#include "SetupDlg.h"
#include "TPrompter.h"
#include "CWorkspace.h"
#include "TVirtualMIDIPortAccessor.h"
#include "portMappingDlg.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QMenu>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

namespace {
// Numbers the "Untitled N" names; newSession2 raises it for each fresh document and nothing resets
// it, so names keep counting up for as long as the program runs.
int s_iDocumentCounter = 0;

QString caption()
{
    return QString::fromLatin1(ApplicationWindow::kAppName);
}
} // namespace

// Marks the session started, then tries the pending file. It must end in ".MWD" (any case), open
// read-only and load with result 0. Only then does its path become the document name. Any other
// outcome shows a message where one applies and falls through to a fresh session.
void ApplicationWindow::yNewSession()
{
    m_sessionStarted = true;

    if (!m_fileToOpen.isEmpty()) {
        const QString path = m_fileToOpen;
        if (!path.endsWith(QStringLiteral(".MWD"), Qt::CaseInsensitive)) {
            NS_Utilities::showCritical(nullptr, caption(),
                                       tr("Could not open '%1' Wrong Format.").arg(path));
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                NS_Utilities::showCritical(
                    nullptr, caption(),
                    tr("Could not open '%1' for reading: %2")
                        .arg(path, QCoreApplication::translate("QFile", qPrintable(file.errorString()))));
            } else {
                QDataStream stream(&file);
                const int result = loadViaStream(stream, 0);
                file.close();
                if (result == 0) {
                    QString name = path;
                    updateDocumentStatus(name);
                    // After a good load with auto sync set, the transfer is started 50 ms later
                    // from the event loop, not from inside this call.
                    if (m_setupDlg && m_setupDlg->isAutoSync())
                        QTimer::singleShot(50, this, &ApplicationWindow::totalRecallAfterLoad);
                    return;
                }
            }
        }
    }
    // Reached when no file is pending or loading it failed; newSession2 may still stop if the
    // current document is not discarded.
    newSession2();
}

// The path is always kept, but it is acted on now only once a document name exists; before that,
// yNewSession picks it up when the first session starts.
void ApplicationWindow::createFromFile(const QString& path)
{
    m_fileToOpen = path;
    if (!m_documentName.isNull())
        reCreateFromFile();
}

void ApplicationWindow::reCreateFromFile()
{
    // A modal dialog or another nested loop is running: the request would pull the
    // document away from under it.
    if (QThread::currentThread()->loopLevel() > 1)
        return;

    setWindowActive(this);

    // The same file is already open and unmodified, so there is nothing to reload.
    if (m_documentName == m_fileToOpen && !documentDirty())
        return;
    // A nonzero result keeps the current document; m_fileToOpen stays set to the new path.
    if (discardCurrentDocument(nullptr, 0) != 0)
        return;
    eraseCurrentDocument();
    // Events still pending are handled before the title is reset and yNewSession loads
    // m_fileToOpen (or starts a fresh session).
    QCoreApplication::processEvents();
    setWindowTitle(caption());
    yNewSession();
}

// Returns the discard result when it is nonzero, otherwise 0. For example, the third fresh
// document in a run is named "Untitled 3". The setup dialog then applies the defaults and appears
// only if they are not enough.
int ApplicationWindow::newSession2()
{
    const int result = discardCurrentDocument(nullptr, 0);
    if (result != 0)
        return result;
    eraseCurrentDocument();
    ++s_iDocumentCounter;
    m_documentName = tr("Untitled ") + QString::number(s_iDocumentCounter);
    updateDocumentCaption();
    doSetup(true, true);
    return 0;
}

void ApplicationWindow::newSession()
{
    if (!m_sessionStarted)
        return;
    newSession2();
}

void ApplicationWindow::doLoad()
{
    if (!m_sessionStarted)
        return;
    // Result 0 may start the auto sync; kDocAbort stays silent; any other result warns with the
    // current document name.
    const int result = load(nullptr, 0);
    if (result == 0) {
        if (m_setupDlg && m_setupDlg->isAutoSync())
            QTimer::singleShot(50, this, &ApplicationWindow::totalRecallAfterLoad);
    } else if (result != NS_Utilities::kDocAbort) {
        NS_Utilities::showWarning(nullptr, caption(),
                                  tr("Document \"%1\" failed to load completly?").arg(m_documentName));
    }
}

void ApplicationWindow::doSave()
{
    if (!m_sessionStarted)
        return;
    save(nullptr, 0);
}

void ApplicationWindow::doSaveAs()
{
    if (!m_sessionStarted)
        return;
    saveAs(nullptr, 0);
}

void ApplicationWindow::doSetup()
{
    if (!m_sessionStarted)
        return;
    // The menu keeps whichever page was shown last.
    doSetup(false, false);
}

void ApplicationWindow::doRemapPorts()
{
    if (!m_sessionStarted)
        return;
    doRemapPorts(false);
}

// Nothing happens without virtual ports; the document is marked modified only when the dialog
// reports a change.
void ApplicationWindow::doRemapPorts(bool fromDocument)
{
    TVirtualMIDIPortAccessor* ports = m_workspace->virtualPorts();
    if (ports && runPortMappingDialog(*ports, fromDocument))
        setDocumentDirty(true);
}


void ApplicationWindow::setAppWindowActive()
{
    setWindowActive(this);
}

void ApplicationWindow::doHelp()
{
    if (!m_sessionStarted)
        return;
    doHelp(nullptr);
}

void ApplicationWindow::doHelp(QWidget* parent)
{
    NS_Utilities::ShowHelpDocumentation(parent, QStringLiteral("MW.pdf"), nullptr);
}

void ApplicationWindow::about()
{
    if (!m_sessionStarted)
        return;
    // The About box gets the MIDI lines built by midiAboutText.
    NS_Utilities::showAboutBox(midiAboutText());
}

