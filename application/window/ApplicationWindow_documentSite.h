#pragma once
// What the document unit asks of the main window: its geometry and the document's flags.

#include "ApplicationWindow.h"
#include "TWorkspaceDocument.h"

class ApplicationWindow::TDocumentSite : public TWorkspaceDocumentSite
{
public:
    explicit TDocumentSite(ApplicationWindow& window) : m_window(window) {}

    QRect documentGeometry() const override;
    // A damaged document must not size the window beyond what the screens can show.
    void setDocumentGeometry(const QRect& stored) override;
    bool documentDirty() const override { return m_window.documentDirty(); }
    void setDocumentDirty(bool dirty) override { m_window.setDocumentDirty(dirty); }
    void forgetDocument() override;
    bool remapPortsAfterLoad(TVirtualMIDIPortAccessor&) override
    {
        m_window.doRemapPorts(true);
        return true;
    }

private:
    ApplicationWindow& m_window;
};
