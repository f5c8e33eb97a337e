#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "host_binding/Opcodes.h"
#include "support/PluginFixture.h"
#include "support/Signals.h"

namespace {

// A host's UI thread moves both knobs while its audio thread processes. Run
// under ThreadSanitizer in CI: any unsynchronised access is a report.
TEST_F(PluginTest, ThreadingParametersChangeWhileProcessing) {
    auto plugin = instantiate();
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (int i = 0; !done.load(); ++i) {
            plugin->setParameter(i % 2, static_cast<float>(i % 100) / 99.0f);
            char text[9];
            plugin->dispatch(effGetParamDisplay, i % 2, 0, text);
            (void)plugin->getParameter(i % 2);
        }
    });
    StereoBuffer in = musicLike(256), out(256);
    bool finite = true;
    for (int block = 0; block < 2000; ++block) {
        plugin->processReplacing(in.channels(), out.channels(), 256);
        for (std::size_t i = 0; i < 256; ++i) finite = finite && std::isfinite(out.left[i]);
    }
    done = true;
    ui.join();
    EXPECT_TRUE(finite);
    plugin->setParameter(0, 0.25f);
    EXPECT_EQ(plugin->getParameter(0), 0.25f);
}

}  // namespace
