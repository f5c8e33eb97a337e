// What a format's fixture holds for each test, whatever the format: a fresh
// instance of Dav, made as the fixture makes one, and its four parameters
// found by the names a host shows them by.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

template <class Plugin, class Id>
struct HostedDav {
    // `plugin` held, its parameters found; a fatal failure, which skips the
    // test, where it is null or lacks one.
    void hold(std::unique_ptr<Plugin> plugin) {
        ASSERT_NE(plugin, nullptr);
        dav = std::move(plugin);
        ASSERT_TRUE(dav->findParameter("FREQ", freq));
        ASSERT_TRUE(dav->findParameter("AMOUNT", amount));
        ASSERT_TRUE(dav->findParameter("Bypass", bypass));
        ASSERT_TRUE(dav->findParameter("Listen", listen));
    }

    std::unique_ptr<Plugin> dav;
    Id freq = 0, amount = 0, bypass = 0, listen = 0;
};
