// The xcb platform's session bus connection (libdbus) keeps a buffer that it never frees at
// exit; it is none of ours. Only read by LeakSanitizer builds.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
