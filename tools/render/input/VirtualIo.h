// libsndfile's virtual I/O over a view of ours, which answers length(),
// seek(offset, whence), read(into, count) and tell(); writing is refused.
#pragma once

#include <sndfile.h>

template <typename View>
SF_VIRTUAL_IO virtualIo() {
    return {[](void* v) { return static_cast<View*>(v)->length(); },
            [](sf_count_t offset, int whence, void* v) { return static_cast<View*>(v)->seek(offset, whence); },
            [](void* into, sf_count_t count, void* v) { return static_cast<View*>(v)->read(into, count); },
            [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
            [](void* v) { return static_cast<View*>(v)->tell(); }};
}
