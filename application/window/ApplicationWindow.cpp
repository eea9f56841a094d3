// Main window: construction, menus, icon view, caption, closing and tear-down.
#include "ApplicationWindow.h"

#include "CAppServer.h"
#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "ClientIUnknown.h"
#include "TSystemPortsWatch.h"
#include "MIDIDriverChoice.h"
#include "NS_Help.h"
#include "NS_Images.h"
#include "NS_Utilities.h"
#include "SetupDlg.h"
#include "TGuiThread.h"
#include "TIconViewDelegate.h"
#include "ApplicationWindow_documentSite.h"
#include "TWorkspaceDocument.h"
#include "TWorkspaceIconView.h"
#include "TWorkspaceListModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QSplashScreen>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>

// Keeps what follows the last '/': "dir/song.mwd" becomes "song.mwd"; a path without '/' is
// unchanged, and backslashes are not treated as separators.
void retrieveFileName(QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        path.remove(0, slash + 1);
}

// Returns nullptr when the image cannot be loaded; otherwise the splash is already visible and the
// caller must close and delete it.
QSplashScreen* ApplicationWindow::splashScreen()
{
    QString name = QStringLiteral("HostSplash.png");
    const QPixmap pixmap = NS_Utilities::loadPixmap(name, nullptr);
    if (pixmap.isNull())
        return nullptr;
    auto* splash = new QSplashScreen(pixmap);
    splash->show();
    return splash;
}

ApplicationWindow::ApplicationWindow()
    : QMainWindow(nullptr)
    , NS_Utilities::TDocuSaveLoad()
{
    // Records the constructing thread as the GUI thread unless one has already been recorded.
    setGuiThreadIfUnset(QThread::currentThread());

    RegisterExtension(QStringLiteral(".MWD"), QString::fromLatin1(kAppName) + QStringLiteral(" Document"));

    // The Workspace is built first because the document takes it by reference, and the document
    // also takes the site built just before it.
    m_workspace = std::make_unique<CWorkspace>();
    m_documentSite = std::make_unique<TDocumentSite>(*this);
    m_document = std::make_unique<TWorkspaceDocument>(*m_workspace, m_documentSite.get());

    // The dialog has no parent, so the destructor deletes it explicitly.
    m_setupDlg = new SetupDlg(nullptr, nullptr, false,
                              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    MW_ASSERT(m_setupDlg, "application");
    // Help requests from the setup dialog reach the window's doHelp(QWidget*) overload.
    if (m_setupDlg)
        connect(m_setupDlg, &SetupDlg::doHelp, this, qOverload<QWidget*>(&ApplicationWindow::doHelp));

    buildMenus();
    buildIconView();
    // Which MIDI service is in use, so nobody wonders why no hardware port shows up.
    auto* midiService = new QLabel(MIDIDriverInUse().description(), statusBar());
    midiService->setObjectName(QStringLiteral("midiServiceLabel"));
    statusBar()->addWidget(midiService);
    // Devices in use that go away or come back, and MIDI problems, are said once there.
    TSystemPortsWatch& watch = TSystemPortsWatch::instance();
    // The window is the context object, so this lambda is disconnected when the window is
    // destroyed.
    connect(&watch, &TSystemPortsWatch::deviceInUseChanged, this, [this](const QString& name, bool present) {
        statusBar()->showMessage(present ? tr("MIDI device \"%1\" is back").arg(name)
                                         : tr("MIDI device \"%1\" disappeared").arg(name));
    });
    connect(&watch, &TSystemPortsWatch::problem, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    showMIDIServiceNews();

    // Plug-ins are disposed when the application's event loop is about to end.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ApplicationWindow::aboutToQuit);
}

void ApplicationWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), QKeySequence(Qt::CTRL | Qt::Key_N), this, &ApplicationWindow::newSession);
    file->addAction(tr("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), this, &ApplicationWindow::doLoad);
    file->addAction(tr("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), this, &ApplicationWindow::doSave);
    file->addAction(tr("Save As..."), this, &ApplicationWindow::doSaveAs);
    file->addSeparator();
    // qOverload picks the no-argument overload, because these slots are overloaded.
    file->addAction(tr("Setup..."), this, qOverload<>(&ApplicationWindow::doSetup));
    file->addAction(tr("Re-map MIDI Ports..."), this, qOverload<>(&ApplicationWindow::doRemapPorts));
    file->addAction(tr("MIDI Service and Port Speeds..."), this, qOverload<>(&ApplicationWindow::doMIDIService));
    file->addSeparator();
    // Exit goes through close(), so closeEvent can still refuse to close when the document is not
    // discarded.
    file->addAction(tr("Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, &QWidget::close);

    QMenu* sync = menuBar()->addMenu(tr("&Synchronize"));
    sync->addAction(tr("&Ravuz Uzuvuv..."), this, qOverload<>(&ApplicationWindow::totalRecall));

    m_windowsMenu = menuBar()->addMenu(tr("&Windows"));
    // The Windows menu is refilled each time, just before it opens.
    connect(m_windowsMenu, &QMenu::aboutToShow, this, &ApplicationWindow::windowsMenuAboutToShow);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("Manual"), QKeySequence(Qt::Key_F1), this, qOverload<>(&ApplicationWindow::doHelp));
    help->addSeparator();
    help->addAction(tr("&About VELMAR Mixwarden"), this, &ApplicationWindow::about);
}

void ApplicationWindow::buildIconView()
{
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* layout = new QVBoxLayout(frame);
    // Zero margins make the icon view fill the sunken frame.
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(frame);

    m_iconView = new TWorkspaceIconView(frame);
    MW_ASSERT(m_iconView, "application");
    if (!m_iconView)
        return;
    // The model is parented to the icon view and is deleted with it; the destructor only clears
    // the pointer.
    m_listModel = new TWorkspaceListModel(*m_workspace, m_iconView);
    m_iconView->setWorkspaceModel(m_listModel);
    layout->addWidget(m_iconView);
    m_iconView->setObjectName(QStringLiteral("m_iconView"));
    m_iconView->setItemDelegate(new TIconViewDelegate(m_iconView));
    connect(m_listModel, &TWorkspaceListModel::itemRenamed, this, &ApplicationWindow::handle_itemRenamed);
    m_iconView->setWordWrap(false);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setWrapping(true);
    m_iconView->setIconSize(QSize(96, 96));
    m_iconView->setSpacing(8);
    // An item is renamed with the edit key or by clicking an item that is already selected.
    m_iconView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_iconView->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette pal = m_iconView->palette();
    pal.setColor(QPalette::Base, QColor(102, 105, 124));
    pal.setColor(QPalette::Window, QColor(102, 105, 124));
    m_iconView->setPalette(pal);
    m_iconView->setAutoFillBackground(true);
    // Sets the starting arrangement; later changes arrive through arrangementChanged.
    setIconArrangement(QListView::LeftToRight);

    connect(m_workspace.get(), &CWorkspace::arrangementChanged, m_iconView, [this](CWorkspace::Arrangement a) {
        m_iconView->setFlow(a == CWorkspace::Arrangement::TopToBottom ? QListView::TopToBottom
                                                                        : QListView::LeftToRight);
    });
    connect(m_iconView, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        handle_doubleClicked(m_listModel->wrapper(index));
    });
    // activated can also fire on a mouse double click; skipping it while the left button is down
    // keeps a double click from being handled twice.
    connect(m_iconView, &QListView::activated, this, [this](const QModelIndex& index) {
        // Return on an item; a double click is already delivered by doubleClicked.
        if (!(QApplication::mouseButtons() & Qt::LeftButton))
            handle_doubleClicked(m_listModel->wrapper(index));
    });
    connect(m_iconView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        handle_contextMenuRequested(m_iconView->wrapperAt(pos), m_iconView->viewport()->mapToGlobal(pos));
    });
    // Viewport presses are watched through the filter below.
    m_iconView->viewport()->installEventFilter(this);
    m_iconView->show();
}

bool ApplicationWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Each press on the viewport is passed on with its button, the wrapper at that point and its
    // global position; the event is not consumed, because the base filter's result is returned.
    if (m_iconView && watched == m_iconView->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        handle_mouseButtonPressed(int(me->button()), m_iconView->wrapperAt(pos),
                                  m_iconView->viewport()->mapToGlobal(pos));
    }
    return QMainWindow::eventFilter(watched, event);
}

ApplicationWindow::~ApplicationWindow()
{
    QMutexLocker lock(&m_mutex);
    destructorCleanup();
    eraseCurrentDocument();
    // The filter is removed before the icon view and its viewport are deleted.
    if (m_iconView)
        m_iconView->viewport()->removeEventFilter(this);
    delete m_iconView;
    m_iconView = nullptr;
    m_listModel = nullptr;
    delete m_setupDlg;
    m_setupDlg = nullptr;
    m_document.reset();
    // The Workspace is released last, after the document that refers to it.
    m_workspace.reset(); // frees the plug-in list
}

void ApplicationWindow::destructorCleanup()
{
    QMutexLocker lock(&m_mutex);
    // Late callbacks from components must find no Workspace.
    m_workspace->releaseHostContext();
}

ClientIUnknown* ApplicationWindow::hostContext() const
{
    return m_workspace->hostContext();
}

const char* ApplicationWindow::hostAppName() const
{
    return kAppName;
}

QString ApplicationWindow::moduleName() const
{
    return QString::fromLatin1(kAppName);
}

void ApplicationWindow::updateDocumentCaption()
{
    QMutexLocker lock(&m_mutex);
    MW_ASSERT_TEXT(!m_documentName.isEmpty(), "! m_documentName.isEmpty()", "application");
    QString name = m_documentName;
    // The caption shows only the file part of the stored document name.
    retrieveFileName(name);
    setWindowTitle(name + QStringLiteral(" - ") + QString::fromLatin1(kAppName));
}

void ApplicationWindow::updateDocumentStatus(QString& name)
{
    // Used after a load or save: the name is kept, the document counts as clean and saved, and the
    // caption is refreshed.
    m_documentName = name;
    setDocumentDirty(false);
    setDocumentSaved(true);
    updateDocumentCaption();
}

bool ApplicationWindow::documentDirty() const
{
    // The stored flag is checked first; otherwise every component's IPersistStream is polled, and
    // the first one answering S_OK marks the document dirty and ends the loop.
    if (TDocuSaveLoad::documentDirty())
        return true;
    // A component that reports unsaved data makes the document dirty until the next save,
    // load or erase.
    for (CKAVWrapper* wrapper : m_workspace->wrappers()) {
        IPersistStream* stream = wrapper->getPersistStream();
        if (stream && stream->IsDirty() == S_OK) {
            markDocumentDirty();
            break;
        }
    }
    return TDocuSaveLoad::documentDirty();
}

void ApplicationWindow::closeEvent(QCloseEvent* e)
{
    MW_ASSERT(e, "application");
    if (!e)
        return;
    // Any non-zero result ignores the close, so the window stays open.
    if (discardCurrentDocument(nullptr, 0) != 0) {
        e->ignore();
        return;
    }
    CAppServer::PrepareForBusyAction(nullptr);
    eraseCurrentDocument();
    // Lets events posted while the document was erased run before the close is accepted.
    QCoreApplication::processEvents();
    e->accept();
}

void ApplicationWindow::aboutToQuit()
{
    m_workspace->disposePlugins();
}
