#include "vst3/Programs.h"

#include <cmath>

#include "effect/ParameterUnits.h"
#include "vst3/Text16.h"

namespace dav::vst3face {

vst3::UnitInfo rootUnitInfo() {
    vst3::UnitInfo unit{};
    unit.id = vst3::kRootUnitId;
    unit.parentUnitId = vst3::kNoParentUnitId;
    copyTrimmed(unit.name, 128, "Dav");
    unit.programListId = kProgramListId;
    return unit;
}

vst3::ProgramListInfo programListInfo() {
    vst3::ProgramListInfo list{};
    list.id = kProgramListId;
    copyTrimmed(list.name, 128, "Presets");
    list.programCount = kProgramCount;
    return list;
}

std::int32_t programOf(float heldValue) {
    const float steps = static_cast<float>(kProgramCount - 1);
    const long program = std::lround(heldValue * steps);
    return program < 0 ? 0 : program > kProgramCount - 1 ? kProgramCount - 1 : static_cast<std::int32_t>(program);
}

float valueOfProgram(std::int32_t program) {
    return static_cast<float>(program) / static_cast<float>(kProgramCount - 1);
}

// As dav-render's --preset takes them, so that both set the same floats.
ProgramSetting settingOf(std::int32_t program) {
    const presets::Preset& p = presets::kPresets[programOf(valueOfProgram(program))];
    return {units::freqValueForHz(p.freqHz), units::amountValueForDb(p.amountDb)};
}

const char* nameOf(std::int32_t program) {
    return program >= 0 && program < kProgramCount ? presets::kPresets[program].label : nullptr;
}

}  // namespace dav::vst3face
