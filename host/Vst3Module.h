// A VST 3 bundle loaded into this process: its module found inside the
// bundle for this machine, entered, and its factory walked once for the
// classes it offers. Unloading leaves in the order loading came: the
// factory released, ModuleExit (ExitDll), then the library closed.
//
// Threading: a host loads and scans on one thread, before any instance
// exists; the class list is read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Vst3Ref.h"
#include "vst3/Vst3Factory.h"

struct Vst3ClassInfo {
    std::array<char, 16> cid;
    std::int32_t cardinality;
    std::string category, name;  // from getClassInfo
    // From getClassInfo2, else empty; from getClassInfoUnicode where the
    // factory has it, whose name, vendor and versions then replace these.
    bool hasInfo2 = false, hasUnicodeInfo = false;
    std::uint32_t classFlags = 0;
    std::string subCategories, vendor, version, sdkVersion;
};

class Vst3Module {
public:
    // The module a bundle holds for this machine: for BUNDLE/Name.vst3,
    // BUNDLE/Name.vst3/Contents/<arch>-linux/Name.so, on Windows
    // BUNDLE\Name.vst3\Contents\x86_64-win\Name.vst3.
    static std::string modulePathIn(const std::string& bundle);
    // The architecture folder's prefix for this build: x86_64, aarch64, i386
    // or armv7l.
    static const char* architecture();

    // Loads the bundle's module, calls ModuleEntry with its handle (InitDll,
    // where a Windows module has it) and then GetPluginFactory, and reads the factory's classes. On failure returns
    // null with the reason in `error`, the module entered only if it was
    // also left. A factory that takes a host context (IPluginFactory3) is
    // given `context`, as hosts give theirs; it must outlive the module.
    static std::unique_ptr<Vst3Module> load(const std::string& bundle, std::string& error,
                                            dav::vst3::FUnknown* context = nullptr);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    dav::vst3::IPluginFactory* factory() const { return factory_.get(); }
    // The factory's later interfaces, null where it lacks them.
    dav::vst3::IPluginFactory2* factory2() const { return factory2_.get(); }
    dav::vst3::IPluginFactory3* factory3() const { return factory3_.get(); }
    const dav::vst3::PFactoryInfo& factoryInfo() const { return factoryInfo_; }
    const std::vector<Vst3ClassInfo>& classes() const { return classes_; }
    // The first class of `category`, or null.
    const Vst3ClassInfo* findClass(const char* category) const;

    // A new object of class `cid` as interface T, or null.
    template <class T>
    Vst3Ref<T> create(const char* cid) const {
        void* object = nullptr;
        if (factory_->createInstance(cid, T::iid.bytes, &object) != dav::vst3::kResultOk) return {};
        return Vst3Ref<T>::adopt(static_cast<T*>(object));
    }

    // Any exported symbol, or null.
    void* symbol(const char* name) const;

private:
    explicit Vst3Module(void* handle) : handle_(handle) {}
    bool readClasses(std::string& error);

    void* handle_;
    dav::vst3::ModuleExitProc exit_ = nullptr;  // or ExitDll, of the same type
    Vst3Ref<dav::vst3::IPluginFactory> factory_;
    Vst3Ref<dav::vst3::IPluginFactory2> factory2_;
    Vst3Ref<dav::vst3::IPluginFactory3> factory3_;
    dav::vst3::PFactoryInfo factoryInfo_{};
    std::vector<Vst3ClassInfo> classes_;
};
