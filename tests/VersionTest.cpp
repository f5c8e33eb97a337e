// One version everywhere: every place the build writes a version of Dav
// names the one project() declares. The plug-in's own version fields are
// not Dav's release and stay as they are (EntryTest, DispatcherTest).
#include "RenderToolFixture.h"

namespace {

// The text after `before` up to the first of `until`; "(not found)" without it.
std::string after(const std::string& text, const std::string& before, const char* until) {
    const std::size_t at = text.find(before);
    if (at == std::string::npos) return "(not found)";
    const std::size_t from = at + before.size();
    return text.substr(from, text.find_first_of(until, from) - from);
}

std::string part(const std::string& version, int index) {
    std::stringstream parts(version);
    std::string p;
    for (int i = 0; i <= index; ++i) std::getline(parts, p, '.');
    return p;
}

TEST_F(RenderTool, EveryPlaceThatNamesTheVersionNamesTheProjectOne) {
    const std::string version = DAV_PROJECT_VERSION, built = DAV_BUILD_DIR;
    ASSERT_EQ(part(version, 0) + "." + part(version, 1) + "." + part(version, 2), version);
    const Result page = sh("gzip -dc '" + built + "/tools/dav-render.1.gz'");
    const Result changelog = sh("gzip -dc '" + built + "/packaging/changelog.gz'");
    ASSERT_EQ(page.status, 0) << page.err;
    ASSERT_EQ(changelog.status, 0) << changelog.err;
    const struct {
        const char* where;
        std::string found, expected;
    } places[] = {
        {"dav-render --version", after(run("--version").out, "dav-render ", "\n"), version},
        {"the manual page as installed", after(page.out.substr(0, page.out.find('\n')), "\"Dav ", "\""), version},
        {"the manual page as man reads it", after(slurp(built + "/tools/dav-render.1"), "\"Dav ", "\""), version},
        {"the packages' changelog", after(changelog.out, "dav (", ")"), version},
        {"the packages", after(slurp(built + "/CPackConfig.cmake"), "CPACK_PACKAGE_VERSION \"", "\""), version},
        {"the Windows README", after(slurp(built + "/packaging/README.txt"), "Dav ", " "), version},
        {"the binding's CMake package",
         after(slurp(built + "/DavBindingConfigVersion.cmake"), "PACKAGE_VERSION \"", "\""), version},
#ifdef DAV_LV2_BUNDLE
        // LV2 versions a plug-in by minor and micro: its major is in the URI.
        {"the LV2 bundle's minor version", after(slurp(DAV_LV2_BUNDLE "/dav.ttl"), "lv2:minorVersion ", " ;"),
         part(version, 1)},
        {"the LV2 bundle's micro version", after(slurp(DAV_LV2_BUNDLE "/dav.ttl"), "lv2:microVersion ", " ;"),
         part(version, 2)},
#endif
    };
    for (const auto& p : places) EXPECT_EQ(p.found, p.expected) << p.where;
}

}  // namespace
