// A library loaded by its soname at its first use rather than linked: the functions are looked
// up by name, and a failure is said in the words the user sees.
#pragma once

#include <dlfcn.h>

#include <string>

namespace tb {

// Looks the function up in the library; false when it is not there.
template <typename F>
bool resolveFunction(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// Why the library (or one of its functions) could not be had, from dlerror.
inline std::string loadFailure(const char* soname) {
    const char* why = dlerror();
    return std::string("cannot load ") + soname + (why ? std::string(": ") + why : "");
}

}  // namespace tb
