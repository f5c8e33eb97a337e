#include "vst3/Parameters.h"

#include "vst3/Text16.h"
#include "vst3/Vst3Units.h"

namespace dav::vst3face {

vst3::ParameterInfo infoOf(Parameter p) {
    const hostparameters::Declaration& d = hostparameters::declarationOf(p);
    vst3::ParameterInfo info{};
    info.id = d.id;
    copyTrimmed(info.title, 128, d.name);
    copyTrimmed(info.shortTitle, 128, d.name);
    copyTrimmed(info.units, 128, d.unit);
    info.stepCount = d.isSwitch ? 1 : 0;
    info.defaultNormalizedValue = hostparameters::defaultOf(p);
    info.unitId = vst3::kRootUnitId;
    info.flags = vst3::ParameterInfo::kCanAutomate | (d.isBypass ? vst3::ParameterInfo::kIsBypass : 0);
    return info;
}

}  // namespace dav::vst3face
