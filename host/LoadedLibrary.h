// The system's loader as both host layers use it: a library opened by its
// path, its exported symbols found by name, and the loader's own words when
// it fails. dlopen elsewhere, LoadLibrary on Windows.
#pragma once

#include <string>

namespace loaded_library {

// The library at `path` (in the system's own encoding), or null; `error`
// then holds the loader's message.
void* open(const std::string& path, std::string& error);
void* symbol(void* handle, const char* name);
void close(void* handle);

}  // namespace loaded_library
