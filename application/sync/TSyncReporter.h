#pragma once
// What a Ravuz Uzuvuv worker needs of the progress handler it hands to its component: the
// component's progress interface itself, the link back to the worker (for abort requests)
// and a way to report the transfer's end. The window side implements it
// (ClientIMPClientProgressHandler); the engine stays free of widgets.

#include <kav/KAVInterfaces.h>

#include <QString>

class TSyncThread;

class TSyncReporter : public IMPClientProgressHandler
{
public:
    // Report status values.
    enum Status { Progress = 0, Done = 1, Failed = 2, Canceled = 3 };

    // Called once by the worker's constructor (GUI thread), before the worker starts.
    virtual void setThread(TSyncThread* thread) = 0;
    // Carries one report to the GUI thread; callable from any thread. `text` may be empty.
    virtual void reportStatus(int status, const QString& text, int value, int total) = 0;

protected:
    ~TSyncReporter() = default;
};
