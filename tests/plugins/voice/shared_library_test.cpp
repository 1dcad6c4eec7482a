// The speech engines are opened by soname at their first use: what opens, what resolves (a function
// of a library the opened one depends on included), and what a missing library or function reports.
#include "kit/system/shared_library.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct LibraryCase {
    const char* name;
    const char* soname;
    std::vector<const char*> functions;
    bool ok;
    const char* errorMentions;  // empty when ok
};

void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.name; }

class SharedLibraryOpening : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(SharedLibraryOpening, ResolvesOrSaysWhy) {
    const LibraryCase& c = GetParam();
    kit::SharedLibrary library(c.soname);
    bool all = true;
    for (const char* name : c.functions) {
        void (*fn)() = nullptr;
        const bool found = library.resolve(fn, name);
        EXPECT_EQ(found, fn != nullptr) << name;
        all = all && found;
    }
    EXPECT_EQ(all, c.ok);
    EXPECT_EQ(library.ok(), c.ok);
    if (c.ok) {
        EXPECT_TRUE(library.error().isEmpty()) << library.error().toStdString();
    } else {
        EXPECT_TRUE(library.error().contains(QString::fromLatin1(c.errorMentions))) << library.error().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, SharedLibraryOpening,
    ::testing::Values(
        LibraryCase{"speechSynthesis", "libespeak-ng.so.1",
                    {"espeak_Initialize", "espeak_SetSynthCallback", "espeak_SetVoiceByName", "espeak_Synth",
                     "espeak_Synchronize"},
                    true, ""},
        // cmd_ln_init and cmd_ln_free_r live in sphinxbase, which the decoder's library brings along.
        LibraryCase{"speechRecognition", "libpocketsphinx.so.3",
                    {"ps_args", "ps_init", "ps_free", "ps_get_hyp", "ps_start_utt", "ps_end_utt", "ps_process_raw",
                     "cmd_ln_init", "cmd_ln_free_r"},
                    true, ""},
        LibraryCase{"notInstalled", "libvornix-not-installed.so.1", {"anything"}, false, "libvornix-not-installed.so.1"},
        LibraryCase{"missingFunction", "libespeak-ng.so.1",
                    {"espeak_Initialize", "espeak_NoSuchFunction", "espeak_Synth"}, false, "espeak_NoSuchFunction"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first missing function is the one named; later misses do not overwrite it.
TEST(SharedLibraryOpening, NamesTheFirstMissingFunction) {
    kit::SharedLibrary library("libespeak-ng.so.1");
    void (*fn)() = nullptr;
    EXPECT_FALSE(library.resolve(fn, "vornix_first_missing"));
    EXPECT_FALSE(library.resolve(fn, "vornix_second_missing"));
    EXPECT_TRUE(library.error().contains(QLatin1String("vornix_first_missing")));
    EXPECT_FALSE(library.error().contains(QLatin1String("vornix_second_missing")));
}

}  // namespace
