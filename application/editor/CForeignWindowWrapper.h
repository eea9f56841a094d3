#pragma once
// A Qt window placed inside a native window that Qt did not make (the window of an outer host
// that is not Qt based). The foreign window is adopted through a dummy frame window: a Qt
// top-level window whose native window is made a child of the foreign one; this window lives
// inside that frame at (0, 0).
//
// GUI thread only. The wrapper deletes itself when a close is accepted and owns its dummy
// frame window. Where the platform cannot adopt foreign windows (Wayland), the wrapper stays a
// top-level window of its own and is shown as one.

#include <QMainWindow>
#include <QPointer>

class QWindow;

class CForeignWindowWrapper : public QMainWindow
{
    Q_OBJECT
public:
    // `foreignParent`: a native window id, a widget's id, or 0 for none. A negative `width` or
    // `height` keeps the current one.
    CForeignWindowWrapper(WId foreignParent, int width, int height);
    ~CForeignWindowWrapper() override;

    // Places this window inside `foreignParent` (see the class comment) and sizes it to
    // (0, 0, width, height). The parent that is already current only updates the size.
    void mySetParent(WId foreignParent, int width, int height);
    // Resizes this window; the dummy frame first takes the foreign window's current size.
    void resize(int w, int h);
    void resize(const QSize& size) { resize(size.width(), size.height()); }

    WId foreignParent() const { return m_foreignParent; }
    QMainWindow* dummyFrame() const { return m_dummyFrame; }
    // True when the foreign parent could not be adopted and this is a window of its own.
    bool isStandalone() const { return m_standalone; }

signals:
    void aboutToClose();
    void createdEditor(QObject* editor);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void adopt(WId foreignParent, int width, int height);
    void dropDummyFrame();

    WId m_foreignParent = 0;
    QPointer<QMainWindow> m_dummyFrame; // owned
    QPointer<QWindow> m_foreignWindow;  // owned by the dummy frame's native window
    bool m_standalone = false;
};
