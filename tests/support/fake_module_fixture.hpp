#pragma once
// One module on the scripted backend, opened as the device library's callers
// open it, on virtual time; for tests that assert the exact bytes of a report
// and answer it by hand (fake.exchange). The log is empty at the start and
// cleared afterwards.
#include <gtest/gtest.h>

#include <cstdint>

#include "fake_hid_backend.hpp"
#include "hid/transport.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"

namespace kiv::test {

class FakeModuleTest : public ::testing::Test {
protected:
    // The module's product identifier; the fixture of a test family that
    // needs another passes it on.
    explicit FakeModuleTest(std::uint16_t product = 0x3008) : pid(product) {}

    void SetUp() override {
        log_reset();
        fake.add("module", kModuleVendorId, pid);
        handle = kiv_open_dev(kModuleVendorId, pid);
        ASSERT_NE(handle, kInvalidHandle);
    }
    void TearDown() override {
        kiv_close_dev(handle);
        log_reset();
    }

    // Every exchange from now on fails with `code` (EPIPE: "Broken pipe").
    void fail_every_exchange(int code = EPIPE) {
        fake.exchange = [code](bool, std::uint8_t*, std::size_t) { return code; };
    }

    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    FakeHidBackend fake;
    platform::ScopedHidBackend use_backend{fake};
    std::uint16_t pid;
    kiv_handle handle = kInvalidHandle;
};

}  // namespace kiv::test
