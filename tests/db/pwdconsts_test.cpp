#include "db/pwdconsts.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using tav::db::BaseHigh;
using tav::db::BaseLow;
using tav::db::DecodeCredential;
using tav::db::EncodeCredential;

namespace {

// One payload pair for the plain byte v.
std::string Pair(unsigned v) {
    return {static_cast<char>(BaseLow + (v & 15)), static_cast<char>(BaseHigh + (v >> 4))};
}

TEST(DecodeCredential, EdgeCases) {
    const unsigned char k = 'k';
    const struct {
        const char* what;
        std::string key, encoded, expected;
    } cases[] = {
        {"empty key", "", "XX" + Pair('a'), ""},
        {"empty value", "key", "", ""},
        {"one character", "key", "X", ""},
        {"two characters", "key", "XY", ""},
        {"one-character key", "k", "XY" + Pair('a' ^ k) + Pair('b' ^ k), "ab"},
        {"odd length drops the last", "k", "XY" + Pair('a' ^ k) + "Q", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeCredential(c.key, c.encoded), c.expected) << c.what;
}

TEST(DecodeCredential, ShortKeyIsReusedFromItsStart) {
    const std::string key = "ab";
    std::string encoded = "..";
    const std::string plain = "SYSDBA7";
    // The n-th plain character (from 1) takes key position (n + KeyOffset) mod length.
    for (std::size_t n = 1; n <= plain.size(); ++n)
        encoded += Pair(static_cast<unsigned char>(plain[n - 1]) ^
                        static_cast<unsigned char>(key[(n + tav::db::KeyOffset) % key.size()]));
    EXPECT_EQ(DecodeCredential(key, encoded), plain);
}

TEST(DecodeCredential, OnlyTheLowEightBitsCount) {
    // Characters below the base letters give negative nibbles; the arithmetic still yields a byte.
    std::string encoded = std::string("..") + static_cast<char>(BaseLow - 1) + static_cast<char>(BaseHigh + 1);
    unsigned v = (1 * 16 - 1) & 0xFF;
    EXPECT_EQ(DecodeCredential("z", encoded), std::string(1, static_cast<char>(v ^ 'z')));
}

// Worked out by hand from the deployed scheme (base letters K and C, key offset 3), so a change of
// the constants breaks the settings already deployed and this test with them.
TEST(EncodeCredential, DeployedSchemeGivesAKnownValue) {
    // S^e=0x36 QF, Y^y=0x20 KE, S^k=0x38 SF, D^e=0x21 LE, B^y=0x3B VF, A^k=0x2A UE
    EXPECT_EQ(EncodeCredential("key", "SYSDBA"), "TVQFKESFLEVFUE");
    EXPECT_EQ(DecodeCredential("key", "TVQFKESFLEVFUE"), "SYSDBA");
}

TEST(EncodeCredential, RoundTripsEveryByte) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    for (const std::string key : {"k", "key", "\xC0\xC1\xC2 long key with blanks"})
        EXPECT_EQ(DecodeCredential(key, EncodeCredential(key, all)), all);
}

TEST(FillCredentials, SetsTheThreeEntriesInPlace) {
    tavtest::TempDir dir;
    const std::string key = "secret-key";
    auto ini = dir.Write("TavCfg.ini", "[Common]\r\nCredentialKey=" + key + "\r\nEncodedUserName=" +
                                           EncodeCredential(key, "reader") + "\r\nEncodedPassword=" +
                                           EncodeCredential(key, "p@ss w0rd") + "\r\n");
    tav::data::TStringList fresh;
    tav::db::FillCredentials(fresh, ini.string());
    ASSERT_EQ(fresh.Count(), 3);
    EXPECT_EQ(fresh[0], "USER_NAME=reader");
    EXPECT_EQ(fresh[1], "PASSWORD=p@ss w0rd");
    EXPECT_EQ(fresh[2], "lc_ctype=WIN1251");

    tav::data::TStringList existing;
    existing.Add("other=1");
    existing.Add("user_name=old");
    tav::db::FillCredentials(existing, ini.string());
    ASSERT_EQ(existing.Count(), 4);
    EXPECT_EQ(existing[1], "USER_NAME=reader");
    EXPECT_EQ(existing.ValueFromIndex(2), "p@ss w0rd");
}

TEST(FillCredentials, MissingSettingsGiveEmptyValues) {
    tavtest::TempDir dir;
    auto ini = dir.Write("TavCfg.ini", "[Common]\r\nEncodedUserName=XX" + Pair('a') + "\r\n");
    tav::data::TStringList list;
    tav::db::FillCredentials(list, ini.string());
    EXPECT_EQ(list.Value("USER_NAME"), "");
    EXPECT_EQ(list.Value("PASSWORD"), "");
}

}  // namespace
