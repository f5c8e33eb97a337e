#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "host_binding/Opcodes.h"
#include "support/PluginFixture.h"

namespace {

class Presentation : public PluginTest {
protected:
    void SetUp() override { plugin = instantiate(); }

    // Sends a text request into a buffer of `size` marker bytes; returns the
    // bytes the plug-in wrote up to and including the NUL, and checks that
    // nothing after the NUL changed. "untouched" when nothing was written.
    std::string request(std::int32_t opcode, std::int32_t index, std::size_t size = 9) {
        std::string buffer(size, '\x7f');
        EXPECT_EQ(plugin->dispatch(opcode, index, 0, &buffer[0]), 0);
        if (buffer == std::string(size, '\x7f')) return "untouched";
        const std::size_t end = buffer.find('\0');
        EXPECT_NE(end, std::string::npos) << "no terminator within " << size << " bytes";
        if (end == std::string::npos) return buffer;
        EXPECT_EQ(buffer.substr(end + 1), std::string(size - end - 1, '\x7f'));
        return buffer.substr(0, end);
    }

    std::unique_ptr<PluginInstance> plugin;
};

struct TextCase {
    std::int32_t opcode, index;
    const char* text;
};

TEST_F(Presentation, NamesLabelsAndFreshDisplays) {
    const TextCase cases[] = {
        {effGetParamName, 0, " FREQ "},  {effGetParamName, 1, "AMOUNT"},
        {effGetParamLabel, 0, " Hz "},   {effGetParamLabel, 1, " dB "},
        {effGetParamDisplay, 0, "   5000"}, {effGetParamDisplay, 1, "  -oo   "},
        {effGetParamName, 2, "untouched"}, {effGetParamLabel, 2, "untouched"},
        {effGetParamDisplay, 2, "untouched"}, {effGetParamName, -1, "untouched"},
        {effGetParamDisplay, 1000, "untouched"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(request(c.opcode, c.index), c.text) << "opcode " << c.opcode << " index " << c.index;
}

struct DisplayCase {
    std::int32_t index;
    float value;
    const char* text;
};

TEST_F(Presentation, DisplaysFollowTheParameters) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const DisplayCase cases[] = {
        {0, 1.0f, "   8000"},    {0, 0.5f, "   6500"},   {0, 0.9999f, "   7999"},
        {1, 1.0f, "-20.0000"},   {1, 0.1f, "-40.0000"},  {1, 0.5f, "-26.0205"},
        {1, 0.01f, "-60.0000"},  {1, 0.0f, "  -oo   "},
        // FREQ far outside 0..1: the corner no longer fits the field.
        {0, 40000.0f, " Huge!  "}, {0, 1e12f, " Huge!  "}, {0, -1e12f, " Huge!  "},
        {0, kInf, " Huge!  "},  {0, -kInf, " Huge!  "},
        {0, std::numeric_limits<float>::quiet_NaN(), " Huge!  "},
    };
    for (const DisplayCase& c : cases) {
        plugin->setParameter(c.index, c.value);
        EXPECT_EQ(request(effGetParamDisplay, c.index), c.text) << c.index << " = " << c.value;
    }
}

TEST_F(Presentation, ProgramName) {
    EXPECT_EQ(request(effGetProgramName, 0, 40), "Fizzcrest");
    const std::string fifty(50, 'x');
    const std::string cases[][2] = {
        {"Bright vox", "Bright vox"},
        {fifty, fifty.substr(0, 39)},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string name = c[0];
        EXPECT_EQ(plugin->dispatch(effSetProgramName, 0, 0, &name[0]), 0);
        EXPECT_EQ(request(effGetProgramName, 0, 40), c[1]);
    }
    // The program index is never consulted.
    plugin->dispatch(effSetProgram, 0, -3);
    EXPECT_EQ(request(effGetProgramName, 0, 40), "");
}

TEST_F(Presentation, TextRequestsWithoutABufferWriteNothing) {
    for (std::int32_t opcode = effSetProgramName; opcode <= effGetParamName; ++opcode)
        for (std::int32_t index : {0, 1})
            EXPECT_EQ(plugin->dispatch(opcode, index, 0, nullptr), 0) << opcode;
    EXPECT_EQ(request(effGetProgramName, 0, 40), "Fizzcrest");
}

}  // namespace
