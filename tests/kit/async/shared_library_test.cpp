#include "kit/system/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using ZlibVersion = const char*();

struct OpenCase {
    const char* name;
    const char* soname;
    const char* function;
    bool found;
    const char* errorMentions;  // a part of error() when not found
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class SharedLibraryOpen : public ::testing::TestWithParam<OpenCase> {};

// A library and function that are there resolve to callable code; a missing library or function
// leaves the slot empty and says which, and is never a crash.
TEST_P(SharedLibraryOpen, ResolvesOrSaysWhy) {
    const OpenCase& c = GetParam();
    kit::SharedLibrary lib(c.soname);
    ZlibVersion* version = reinterpret_cast<ZlibVersion*>(1);
    EXPECT_EQ(lib.resolve(version, c.function), c.found);
    EXPECT_EQ(lib.ok(), c.found);
    if (c.found) {
        ASSERT_NE(version, nullptr);
        EXPECT_GT(std::strlen(version()), 0u);
        EXPECT_TRUE(lib.error().isEmpty());
    } else {
        EXPECT_EQ(version, nullptr);
        EXPECT_TRUE(lib.error().contains(QLatin1String(c.errorMentions))) << lib.error().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedLibraryOpen,
    ::testing::Values(OpenCase{"there", "libz.so.1", "zlibVersion", true, ""},
                      // This test program does not link it: opened here with its own dependencies.
                      OpenCase{"notYetLoaded", "libarchive.so.13", "archive_version_string", true, ""},
                      OpenCase{"missingLibrary", "libvornix-not-installed.so.7", "zlibVersion", false,
                               "libvornix-not-installed.so.7"},
                      OpenCase{"missingFunction", "libz.so.1", "vornixNoSuchFunction", false, "vornixNoSuchFunction"}),
    [](const auto& info) { return std::string(info.param.name); });

// One missing function spoils the library for its feature, even when later ones are found.
TEST(SharedLibrary, AMissingFunctionStaysReported) {
    kit::SharedLibrary lib("libz.so.1");
    ZlibVersion* missing = nullptr;
    ZlibVersion* version = nullptr;
    EXPECT_FALSE(lib.resolve(missing, "vornixNoSuchFunction"));
    EXPECT_TRUE(lib.resolve(version, "zlibVersion"));
    EXPECT_FALSE(lib.ok());
    EXPECT_TRUE(lib.error().contains(QLatin1String("vornixNoSuchFunction"))) << lib.error().toStdString();
}

}  // namespace
