// The leaks of system libraries that a program cannot free (font and platform plugins)
// are not a fuzz target's: the tests' suppressions hold for the targets too.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" ZEL_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
