#pragma once
// The top-level window an editor page lives in. It belongs to Qt: it deletes itself when a
// close is accepted, or is deleted by its wrapper; the wrapper only watches it.

#include <QMainWindow>

class CKAVWrapper;

class CWrapContainer : public QMainWindow
{
    Q_OBJECT
public:
    // Top-level, no parent. `wrapper` is told about moves, resizes and close requests.
    explicit CWrapContainer(CKAVWrapper* wrapper);

    CKAVWrapper* wrapper() const { return m_wrapper; }
    // After this the window only does what any main window does (its wrapper is going away).
    void detachWrapper() { m_wrapper = nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Keep-type components refuse the close: their window stays alive, hidden.
    void closeEvent(QCloseEvent* event) override;

private:
    CKAVWrapper* m_wrapper;
};
