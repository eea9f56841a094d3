#pragma once
// The Workspace document: writes a Workspace (CWorkspace) to a data stream and reads one
// back into an erased Workspace. Knows nothing of windows: what belongs to whoever shows
// the document (window geometry, the document's dirty flag and name, the port re-mapping
// dialog) is asked through TWorkspaceDocumentSite, whose defaults suit a Workspace without
// a window. Problems are reported through the prompt layer, or collected for an outer host.
// GUI thread.

#include <QRect>
#include <QString>

class CWorkspace;
class QDataStream;
class TVirtualMIDIPortAccessor;

// What the document needs from its window; every call has a window-less default.
class TWorkspaceDocumentSite
{
public:
    virtual ~TWorkspaceDocumentSite() = default;
    // Geometry written into the document, and applied when one is read.
    virtual QRect documentGeometry() const { return QRect(); }
    virtual void setDocumentGeometry(const QRect& geometry) { (void)geometry; }
    // The document's dirty flag (including components that report unsaved data).
    virtual bool documentDirty() const { return false; }
    virtual void setDocumentDirty(bool dirty) { (void)dirty; }
    // Loading for an outer host: the document has no name and no file any more.
    virtual void forgetDocument() {}
    // Some Workspace ports of a document just read have no system port here (the user has
    // been told which). The window lets the user re-map them and answers true; the default
    // answers false, and the document applies the automatic mapping instead.
    virtual bool remapPortsAfterLoad(TVirtualMIDIPortAccessor& ports)
    {
        (void)ports;
        return false;
    }
};

class TWorkspaceDocument
{
public:
    explicit TWorkspaceDocument(CWorkspace& workspace, TWorkspaceDocumentSite* site = nullptr);

    // Writes the whole document. `quiet`: no busy cursor (saving for an outer host);
    // `keepDirty`: the dirty flag stays; `resetCompChanged`: the outer-host changed flag is
    // cleared instead of being worked out. 0, or the first failure of a component's Save
    // (the document then ends after that component's record).
    int saveViaStream2(QDataStream& stream, bool quiet, bool keepDirty, bool resetCompChanged);
    // Reads a whole document into the erased Workspace. Every problem is reported here
    // (shown, or collected in loadMessage() when `fromComponent`); always returns 0.
    // Components are added without arranging; the icon order is worked out once at the end.
    int loadViaStream2(QDataStream& stream, bool fromComponent);

    // The Workspace differs from what an outer host last stored.
    bool compChanged() const { return m_compChanged; }
    void setCompChanged(bool changed) { m_compChanged = changed; }
    // Problems found while loading for an outer host.
    const QString& loadMessage() const { return m_loadMessage; }

private:
    void report(const QString& text, bool fromComponent);

    CWorkspace& m_workspace;
    TWorkspaceDocumentSite m_noSite;
    TWorkspaceDocumentSite* m_site;
    bool m_compChanged = false;
    QString m_loadMessage;
};
