// What a host finds first in Dav.vst3: the module's entry functions and its
// factory, which names one class, Dav, an audio effect ("Fx") by the Dav
// authors at the project's version, and makes its instances.
//
// Threads: the host loads the module, calls ModuleEntry (InitDll on
// Windows), asks for the factory and walks it on one thread, before and
// while it makes instances; ModuleExit (ExitDll) comes once none is left.
// The factory is one static object, so that asking for it allocates
// nothing and cannot fail; it counts no references.
#include <cstring>

#include "effect/PluginIdentity.h"
#include "vst3/ClassId.h"
#include "vst3/DavVst3.h"
#include "vst3/Text16.h"
#include "vst3/Vst3Factory.h"

#ifndef DAV_VERSION
#error "DAV_VERSION must name the project's version (vst3/CMakeLists.txt)"
#endif

#if defined(_WIN32)
#define DAV_VST3_EXPORT __declspec(dllexport)
#else
#define DAV_VST3_EXPORT __attribute__((visibility("default")))
#endif

namespace dav::vst3face {
namespace {

using namespace vst3;

using identity::kName;
using identity::kVendor;
constexpr char kSubCategories[] = "Fx";
// The interfaces' release these declarations follow (Vst3Base.h).
constexpr char kInterfacesVersion[] = "VST 3.7.13";

template <std::size_t N>
void copyText(char (&out)[N], const char* text) {
    std::strncpy(out, text, N - 1);
    out[N - 1] = 0;
}

class Factory final : public IPluginFactory3 {
public:
    Result DAV_VST3_CALL queryInterface(const Tuid id, void** object) override {
        if (object == nullptr) return kInvalidArgument;
        *object = nullptr;
        if (id == nullptr) return kInvalidArgument;
        if (!sameUid(id, FUnknown::iid) && !sameUid(id, IPluginFactory::iid) && !sameUid(id, IPluginFactory2::iid) &&
            !sameUid(id, IPluginFactory3::iid))
            return kNoInterface;
        *object = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    std::uint32_t DAV_VST3_CALL addRef() override { return 1; }
    std::uint32_t DAV_VST3_CALL release() override { return 1; }

    Result DAV_VST3_CALL getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) return kInvalidArgument;
        *info = PFactoryInfo{};
        copyText(info->vendor, kVendor);
        info->flags = kDefaultFactoryFlags;
        return kResultOk;
    }

    std::int32_t DAV_VST3_CALL countClasses() override { return 1; }

    Result DAV_VST3_CALL getClassInfo(std::int32_t index, PClassInfo* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        *info = PClassInfo{};
        std::memcpy(info->cid, kClassId.bytes, sizeof info->cid);
        info->cardinality = PClassInfo::kManyInstances;
        copyText(info->category, kVstAudioEffectClass);
        copyText(info->name, kName);
        return kResultOk;
    }

    Result DAV_VST3_CALL getClassInfo2(std::int32_t index, PClassInfo2* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        *info = PClassInfo2{};
        std::memcpy(info->cid, kClassId.bytes, sizeof info->cid);
        info->cardinality = PClassInfo::kManyInstances;
        copyText(info->category, kVstAudioEffectClass);
        copyText(info->name, kName);
        // Not distributable: the processor and its controller are one object.
        info->classFlags = 0;
        copyText(info->subCategories, kSubCategories);
        copyText(info->vendor, kVendor);
        copyText(info->version, DAV_VERSION);
        copyText(info->sdkVersion, kInterfacesVersion);
        return kResultOk;
    }

    Result DAV_VST3_CALL getClassInfoUnicode(std::int32_t index, PClassInfoW* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        *info = PClassInfoW{};
        std::memcpy(info->cid, kClassId.bytes, sizeof info->cid);
        info->cardinality = PClassInfo::kManyInstances;
        copyText(info->category, kVstAudioEffectClass);
        copyTrimmed(info->name, PClassInfo::kNameSize, kName);
        info->classFlags = 0;
        copyText(info->subCategories, kSubCategories);
        copyTrimmed(info->vendor, PClassInfo2::kVendorSize, kVendor);
        copyTrimmed(info->version, PClassInfo2::kVersionSize, DAV_VERSION);
        copyTrimmed(info->sdkVersion, PClassInfo2::kVersionSize, kInterfacesVersion);
        return kResultOk;
    }

    Result DAV_VST3_CALL createInstance(IdString classId, IdString interfaceId, void** object) override {
        if (object == nullptr) return kInvalidArgument;
        *object = nullptr;
        if (!sameUid(classId, kClassId)) return kNoInterface;
        DavVst3* instance = DavVst3::create();
        if (instance == nullptr) return kOutOfMemory;
        const Result result = instance->queryInterface(interfaceId, object);
        instance->release();  // the creator's reference: what the host holds stays
        return result;
    }

    // Dav asks its host for nothing.
    Result DAV_VST3_CALL setHostContext(FUnknown*) override { return kResultOk; }
};

Factory gFactory;

}  // namespace
}  // namespace dav::vst3face

extern "C" {

DAV_VST3_EXPORT dav::vst3::IPluginFactory* DAV_VST3_CALL GetPluginFactory() { return &dav::vst3face::gFactory; }

// Nothing to set up or tear down: the module's one static object needs
// neither, so loading it any number of times is harmless.
#if defined(_WIN32)
DAV_VST3_EXPORT bool InitDll() { return true; }
DAV_VST3_EXPORT bool ExitDll() { return true; }
#else
DAV_VST3_EXPORT bool ModuleEntry(void*) { return true; }
DAV_VST3_EXPORT bool ModuleExit() { return true; }
#endif
}
