#include "host/Vst3Module.h"

#include <cstring>

#include "host/LoadedLibrary.h"
#include "host/Vst3Text.h"

using namespace dav::vst3;

namespace {

// Where a bundle keeps this platform's module, and how paths are written here.
#if defined(_WIN32)
constexpr char kSeparators[] = "/\\";
constexpr char kSeparator = '\\';
constexpr char kPlatformFolder[] = "-win";
constexpr char kModuleSuffix[] = ".vst3";
#else
constexpr char kSeparators[] = "/";
constexpr char kSeparator = '/';
constexpr char kPlatformFolder[] = "-linux";
constexpr char kModuleSuffix[] = ".so";
#endif

std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && std::strchr(kSeparators, path.back()) != nullptr) path.pop_back();
    return path;
}

}  // namespace

const char* Vst3Module::architecture() {
#if defined(_WIN32) && !defined(__x86_64__)
#error "Dav's VST 3 host knows only the x86_64-win folder on Windows"
#elif defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i386";
#elif defined(__arm__)
    return "armv7l";
#else
#error "no VST 3 bundle folder is known for this architecture"
#endif
}

std::string Vst3Module::modulePathIn(const std::string& bundle) {
    const std::string folder = withoutTrailingSeparators(bundle);
    const std::size_t separator = folder.find_last_of(kSeparators);
    std::string name = separator == std::string::npos ? folder : folder.substr(separator + 1);
    const std::string suffix = ".vst3";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return folder + kSeparator + "Contents" + kSeparator + architecture() + kPlatformFolder + kSeparator + name +
           kModuleSuffix;
}

std::unique_ptr<Vst3Module> Vst3Module::load(const std::string& bundle, std::string& error, FUnknown* context) {
    const std::string path = modulePathIn(bundle);
    void* handle = loaded_library::open(path, error);
    if (!handle) return nullptr;
    std::unique_ptr<Vst3Module> module(new Vst3Module(handle));
    const auto getFactory =
        reinterpret_cast<GetFactoryProc>(loaded_library::symbol(handle, kGetPluginFactoryName));
#if defined(_WIN32)
    // A Windows module may go without InitDll and ExitDll; where it has
    // them, it is entered before anything else is asked of it.
    const auto entry = reinterpret_cast<InitDllProc>(loaded_library::symbol(handle, kInitDllName));
    const auto exit = reinterpret_cast<ExitDllProc>(loaded_library::symbol(handle, kExitDllName));
    if (!getFactory) {
        error = path + ": exports no " + kGetPluginFactoryName;
        return nullptr;
    }
    if (entry && !entry()) {
        error = path + ": InitDll refused";
        return nullptr;
    }
#else
    // A Linux module is entered before anything else is asked of it, and is
    // not left unless it was entered.
    const auto entry = reinterpret_cast<ModuleEntryProc>(loaded_library::symbol(handle, kModuleEntryName));
    const auto exit = reinterpret_cast<ModuleExitProc>(loaded_library::symbol(handle, kModuleExitName));
    if (!entry || !exit || !getFactory) {
        error = path + ": exports not all of " + kModuleEntryName + ", " + kModuleExitName + " and " +
                kGetPluginFactoryName;
        return nullptr;
    }
    if (!entry(handle)) {
        error = path + ": ModuleEntry refused";
        return nullptr;
    }
#endif
    module->exit_ = exit;
    module->factory_ = Vst3Ref<IPluginFactory>::adopt(getFactory());
    if (!module->factory_) {
        error = path + ": GetPluginFactory gave no factory";
        return nullptr;
    }
    module->factory2_ = module->factory_.query<IPluginFactory2>();
    module->factory3_ = module->factory_.query<IPluginFactory3>();
    // A factory's answer here changes nothing a host does next.
    if (context && module->factory3_) module->factory3_->setHostContext(context);
    if (module->factory_->getFactoryInfo(&module->factoryInfo_) != kResultOk) {
        error = path + ": getFactoryInfo refused";
        return nullptr;
    }
    if (!module->readClasses(error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return module;
}

bool Vst3Module::readClasses(std::string& error) {
    const std::int32_t count = factory_->countClasses();
    if (count < 0) {
        error = "countClasses is " + std::to_string(count);
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string which = "class " + std::to_string(i) + ": ";
        PClassInfo info{};
        if (factory_->getClassInfo(i, &info) != kResultOk) {
            error = which + "getClassInfo refused";
            return false;
        }
        Vst3ClassInfo found;
        std::memcpy(found.cid.data(), info.cid, sizeof info.cid);
        found.cardinality = info.cardinality;
        found.category = vst3text::fromFixed(info.category);
        found.name = vst3text::fromFixed(info.name);
        // The later records must describe the same class as the first.
        if (factory2_) {
            PClassInfo2 info2{};
            if (factory2_->getClassInfo2(i, &info2) != kResultOk) {
                error = which + "getClassInfo2 refused";
                return false;
            }
            if (std::memcmp(info2.cid, info.cid, sizeof info.cid) != 0) {
                error = which + "getClassInfo2 names another class";
                return false;
            }
            found.hasInfo2 = true;
            found.classFlags = info2.classFlags;
            found.subCategories = vst3text::fromFixed(info2.subCategories);
            found.vendor = vst3text::fromFixed(info2.vendor);
            found.version = vst3text::fromFixed(info2.version);
            found.sdkVersion = vst3text::fromFixed(info2.sdkVersion);
        }
        if (factory3_) {
            PClassInfoW infoW{};
            if (factory3_->getClassInfoUnicode(i, &infoW) != kResultOk) {
                error = which + "getClassInfoUnicode refused";
                return false;
            }
            if (std::memcmp(infoW.cid, info.cid, sizeof info.cid) != 0) {
                error = which + "getClassInfoUnicode names another class";
                return false;
            }
            found.hasUnicodeInfo = true;
            found.name = vst3text::toUtf8(infoW.name);
            found.classFlags = infoW.classFlags;
            found.subCategories = vst3text::fromFixed(infoW.subCategories);
            found.vendor = vst3text::toUtf8(infoW.vendor);
            found.version = vst3text::toUtf8(infoW.version);
            found.sdkVersion = vst3text::toUtf8(infoW.sdkVersion);
        }
        classes_.push_back(found);
    }
    return true;
}

const Vst3ClassInfo* Vst3Module::findClass(const char* category) const {
    for (const Vst3ClassInfo& c : classes_)
        if (c.category == category) return &c;
    return nullptr;
}

void* Vst3Module::symbol(const char* name) const { return loaded_library::symbol(handle_, name); }

Vst3Module::~Vst3Module() {
    factory3_.reset();
    factory2_.reset();
    factory_.reset();
    if (exit_) exit_();
    loaded_library::close(handle_);
}
