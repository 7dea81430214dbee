#include "core/sandbox_records.h"

#include <gtest/gtest.h>

namespace tradewick {
namespace {

TEST(SandboxRecords, OnlyTheProgramsOwnRecordsAreItsOwn) {
    struct Case {
        const char* name;
        long pid;
        bool own;
    };
    const Case cases[] = {
        {"webkit-4242-4", 4242, true},
        {"webkit-4242-10", 4242, true},
        {"webkit-4242-18446744073709551615", 4242, true},
        {"webkit-42420-4", 4242, false},  // another program whose id starts the same
        {"webkit-424-4", 4242, false},
        {"webkit-4242-", 4242, false},
        {"webkit-4242", 4242, false},
        {"webkit-4242-4x", 4242, false},
        {"webkit-4242-4/..", 4242, false},
        {"webkit-4242-../4", 4242, false},
        {"org.example.App-4242-4", 4242, false},  // a flatpak application's instance
        {"4242", 4242, false},
        {"webkit--1-4", -1, false},
        {"webkit-0-4", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_sandbox_record_of(c.name, c.pid), c.own) << c.name << " for " << c.pid;
    }
}

}  // namespace
}  // namespace tradewick
