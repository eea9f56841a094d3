// The manual generator starts no thread of its own: every other thread is one of Qt's pooled
// painter threads, and Debian's Qt is not built with ThreadSanitizer, so the hand-overs Qt
// makes to them through its own locks look like races on memory Qt allocates and frees.
// Only read by ThreadSanitizer builds.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Core.so.6\n";
}
