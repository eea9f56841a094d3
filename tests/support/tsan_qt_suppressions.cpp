// Every test program of a ThreadSanitizer build gets this file (tests/CMakeLists.txt and the
// fuzz replays). Debian's Qt is not built with ThreadSanitizer, so hand-overs made inside Qt
// are invisible to it:
// - A QThread (the MIDI pushers, the Ravuz Uzuvuv workers, Qt's pooled threads) signals
//   "finished" through Qt's own wait condition; the thread object deleted after
//   QThread::wait() then looks like a race with the finishing thread.
// - Qt paints (icon views, dialogs, the manual's pages) with its own pooled threads and hands
//   work to them through its own locks: memory Qt allocates, copies and frees there is not
//   followed.
// Our own accesses, including those of code Qt calls, are still checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:TSyncThread::~TSyncThread\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Core.so.6\n";
}
