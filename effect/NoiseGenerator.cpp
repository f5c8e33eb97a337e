#include "effect/NoiseGenerator.h"

std::uint32_t& NoiseGenerator::threadState() {
    thread_local std::uint32_t state = 1;
    return state;
}
