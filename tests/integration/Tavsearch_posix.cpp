// tavsearch run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "TavVersion.h"
#include "integration/Child.h"
#include "db/pwdconsts.h"
#include "platform/os/CodePages.h"

namespace {

struct RunResult {
    int status;
    std::string out;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

RunResult Tavsearch(const std::string& args, bool withErrors = false) {
    std::string cmd = Quote(TAV_TAVSEARCH_PATH) + " " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
    const tavtest::CommandResult r = tavtest::RunCommand(cmd);
    return {r.status, r.out};
}

TEST(Tavsearch, EncodeCredentialRoundTripsThroughTheDecoder) {
    const struct {
        std::string key, text;
    } cases[] = {{"k", "SYSDBA"}, {"a longer key", "p@ss w0rd;'\""}, {"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87", "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD0\xB0" "123"}};
    for (const auto& c : cases) {
        RunResult r = Tavsearch("encode-credential --key " + Quote(c.key) + " --text " + Quote(c.text));
        ASSERT_EQ(r.status, 0) << c.text;
        ASSERT_FALSE(r.out.empty());
        std::string encoded = tav::os::Utf8ToCp1251(r.out.substr(0, r.out.size() - 1));
        EXPECT_EQ(tav::db::DecodeCredential(tav::os::Utf8ToCp1251(c.key), encoded), tav::os::Utf8ToCp1251(c.text));
        // Nothing of the plain text shows in the setting.
        if (c.text.size() > 3) {
            EXPECT_EQ(r.out.find(c.text), std::string::npos);
        }
    }
}

TEST(Tavsearch, RefusesAnArgumentWithACharacterOutsideWindows1251) {
    for (const char* args : {"encode-credential --key '\xE4\xB8\xAD' --text t", "search --sources 4 --id '80\xE2\x80\x8B" "01'"}) {
        RunResult r = Tavsearch(args, true);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.out.find("holds a character that Windows-1251 cannot hold"), std::string::npos) << r.out;
    }
}

TEST(Tavsearch, VersionIsTheProjectVersion) {
    RunResult r = Tavsearch("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tavsearch " TAV_VERSION "\n");
    EXPECT_NE(Tavsearch("--help").out.find("--version"), std::string::npos);
}

TEST(Tavsearch, UsageErrorsExitWithTwoAndHelpWithZero) {
    EXPECT_EQ(Tavsearch("").status, 2);
    EXPECT_EQ(Tavsearch("frobnicate").status, 2);
    EXPECT_EQ(Tavsearch("encode-credential --key k").status, 2);
    EXPECT_EQ(Tavsearch("encode-credential --text t").status, 2);
    EXPECT_EQ(Tavsearch("search --sources 1").status, 2);
    EXPECT_EQ(Tavsearch("search --id 1 --bogus").status, 2);
    EXPECT_EQ(Tavsearch("search --sources 4 --id 1 --library /nonexistent/lib.so").status, 2);
    for (const char* c : {"--help", "search --help", "choose --help", "doctor --help", "encode-credential --help"}) {
        RunResult r = Tavsearch(c);
        EXPECT_EQ(r.status, 0) << c;
        EXPECT_NE(r.out.find("usage"), std::string::npos) << c;
    }
}

}  // namespace
