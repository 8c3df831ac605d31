#pragma once
// Force-included into the Windows test programs: the two POSIX environment
// calls the tests use, which the Windows C runtime names differently.
// Variable names are ASCII.
#ifdef _WIN32
#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && ::getenv(name) != nullptr) return 0;
    return ::_putenv_s(name, value);
}

// Paths are UTF-16 on Windows: `path.c_str()` arrives here.
inline int setenv(const char* name, const wchar_t* value, int overwrite) {
    if (!overwrite && ::getenv(name) != nullptr) return 0;
    wchar_t wide_name[256] = {};
    for (int i = 0; name[i] != '\0' && i < 255; ++i) wide_name[i] = static_cast<unsigned char>(name[i]);
    return ::_wputenv_s(wide_name, value);
}

// An empty value removes the variable.
inline int unsetenv(const char* name) { return ::_putenv_s(name, ""); }
#endif
