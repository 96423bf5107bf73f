/*
 * Ties a library handle to an object's lifetime: construction loads, destruction unloads, so
 * addresses from symbol() must not be used after the Module is gone. A failed load leaves the
 * handle null rather than throwing.
 */
#include "module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace d5813_bench {

Module::Module(const std::string& file) : file_(file) {
#if defined(_WIN32)
    handle_ = reinterpret_cast<void*>(LoadLibraryA(file.c_str()));
#else
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

Module::~Module() {
#if defined(_WIN32)
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
#else
    if (handle_) dlclose(handle_);
#endif
}

void* Module::symbol(const std::string& name) const {
    // With dlsym, a null handle can mean a search of the whole process.
    if (!handle_) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
#else
    return dlsym(handle_, name.c_str());
#endif
}

}  // namespace d5813_bench
