// The presets as a VST 3 host offers them: one program list, the presets of
// effect/Presets.h in their order, belonging to the root unit, the only unit
// Dav has; the host chooses one through the program-change parameter
// (kProgramId, Parameters.h), whose steps are the programs' indices. A
// program sets FREQ and AMOUNT as dav-render's --preset sets them and
// nothing else, so that choosing one neither bypasses Dav nor leaves it
// listening. Ardour lists a plug-in's own presets only from such a list.
// Nothing here allocates, locks or throws.
#pragma once

#include <cstdint>
#include <iterator>

#include "effect/Presets.h"
#include "vst3/Vst3Units.h"

namespace dav::vst3face {

inline constexpr std::int32_t kProgramCount = static_cast<std::int32_t>(std::size(presets::kPresets));
// Any identifier but the "no list" one; hosts only hand it back.
inline constexpr vst3::ProgramListID kProgramListId = 1;

vst3::UnitInfo rootUnitInfo();
vst3::ProgramListInfo programListInfo();

// The program a held value of the program-change parameter names, and the
// held value that names a program: index / (kProgramCount - 1).
std::int32_t programOf(float heldValue);
float valueOfProgram(std::int32_t program);

// What a program sets, normalised (the floats the effect stores).
struct ProgramSetting {
    float freq, amount;
};
ProgramSetting settingOf(std::int32_t program);

// The program's name as hosts list it; null outside 0 to kProgramCount - 1.
const char* nameOf(std::int32_t program);

}  // namespace dav::vst3face
