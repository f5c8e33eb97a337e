#include "host/PluginModule.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
std::string lastErrorText() {
    char buffer[512] = {0};
    const DWORD code = GetLastError();
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                        0, buffer, sizeof buffer, nullptr))
        return "error " + std::to_string(code);
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}
void* openLibrary(const std::string& path) { return LoadLibraryA(path.c_str()); }
void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
std::string lastErrorText() {
    const char* text = dlerror();
    return text ? text : "unknown loader error";
}
void* openLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
#endif

}  // namespace

std::unique_ptr<PluginModule> PluginModule::load(const std::string& path, std::string& error) {
    void* handle = openLibrary(path);
    if (!handle) {
        error = lastErrorText();
        return nullptr;
    }
    void* entry = findSymbol(handle, "main");
    if (!entry) entry = findSymbol(handle, "VSTPluginMain");
    if (!entry) {
        error = path + ": exports neither main nor VSTPluginMain";
        closeLibrary(handle);
        return nullptr;
    }
    return std::unique_ptr<PluginModule>(
        new PluginModule(handle, reinterpret_cast<PluginEntryFunction>(entry)));
}

PluginModule::~PluginModule() { closeLibrary(handle_); }

void* PluginModule::symbol(const char* name) const { return findSymbol(handle_, name); }
