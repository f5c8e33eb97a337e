#include "effect/NoiseGenerator.h"

#if defined(_WIN32)
#include <windows.h>

// MinGW's thread_local is emulated: the first use on each thread allocates.
// A slot of the system's own thread-local storage holds the state in its
// value instead (XOR 1, as every thread's slot starts at 0), and among the
// first 64 slots it lies in the thread's own block: reading or setting it
// allocates nothing. The slot is taken when the module loads.
namespace {

struct Slot {
    Slot() : index(TlsAlloc()) {}
    ~Slot() {
        if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
    }
    DWORD index;
};
const Slot slot;

// Where the system had no slot left: the emulated form, which allocates on
// a thread's first use but keeps the sharing.
thread_local std::uint32_t fallback = 1;

}  // namespace

std::uint32_t NoiseGenerator::threadState() {
    if (slot.index == TLS_OUT_OF_INDEXES) return fallback;
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(TlsGetValue(slot.index))) ^ 1u;
}

void NoiseGenerator::storeThreadState(std::uint32_t state) {
    if (slot.index == TLS_OUT_OF_INDEXES)
        fallback = state;
    else
        TlsSetValue(slot.index, reinterpret_cast<void*>(static_cast<std::uintptr_t>(state ^ 1u)));
}

#else

namespace {

// Static thread-local storage (the initial-exec model): a module loaded with
// dlopen takes it from the block every thread has from its start, where the
// general model's dynamic storage is allocated on each thread's first use.
thread_local std::uint32_t state __attribute__((tls_model("initial-exec"))) = 1;

}  // namespace

std::uint32_t NoiseGenerator::threadState() { return state; }

void NoiseGenerator::storeThreadState(std::uint32_t s) { state = s; }

#endif
