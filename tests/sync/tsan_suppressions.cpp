// Debian's Qt is not built with ThreadSanitizer, so hand-overs made inside Qt are invisible
// to it. Only read by ThreadSanitizer builds.
// - A worker is a QThread: it signals "finished" through Qt's own wait condition, and the
//   memory Qt wrote while finishing the thread is freed when the thread object is deleted
//   after QThread::wait().
// - Qt paints dialogs with its own pooled threads and hands work to them through its own
//   locks: memory Qt allocates, copies and frees there is not followed. Our own accesses,
//   including those of code Qt calls, are still checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:TSyncThread::~TSyncThread\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Core.so.6\n";
}
