// The host's cases, run by both platforms' suites (Host.h).
#include "integration/Host.h"

#include <string>
#include <vector>

#include "platform/os/Cp1251Literal.h"
#include "record/CorrespondentRecord.h"
#include "tools/common/DbfTables.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest::hosting {
namespace {

TEST(Host, LifecycleThroughTheExports) {
    HostSide host;
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    HostLibrary lib(dir.path());
    GuardedBuffers b;
    std::vector<std::string> messages;
    auto call = [&](const char* what, auto&& body) {
        const Seen seen = AsTheUserSees(body);
        messages.insert(messages.end(), seen.messages.begin(), seen.messages.end());
        EXPECT_EQ(seen.result, 0) << what;
    };
    // Loaded, not bound: the searches answer false and touch nothing.
    call("search before Init", [&] { return lib.Search("1245", "8001010000", b); });
    call("choice before Init", [&] { return lib.Choose("1245", "8001010000", b); });
    lib.deinit();  // nothing bound: nothing fails
    lib.deinit();
    EXPECT_EQ(lib.init(0, 0), 1);
    EXPECT_EQ(lib.init(0, 0), 1);  // again, without Deinit: a fresh window
    call("no source", [&] { return lib.Search("", "8001010000", b); });
    call("a digit of no source", [&] { return lib.Search("9", "123", b); });
    lib.deinit();
    lib.deinit();
    call("search after Deinit", [&] { return lib.Search("4", "8001010000", b); });
    EXPECT_TRUE(messages.empty());
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f)) << f;
    EXPECT_TRUE(b.guardsIntact());
}

TEST(Host, MissingConfigurationIsNamedInTheLibraryFolder) {
    HostSide host;
    TempDir dir;  // no TavCfg.ini here
    HostLibrary lib(dir.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    const std::string notFound = dir.dirWithSeparator() + "TavCfg.ini" + std::string(u8" - Не е намерен !"_cp);
    EventLog log;
    GuardedBuffers taxes, docs;
    // The taxes register only logs its errors; the databases source lets the error out.
    const Seen logged = AsTheUserSees([&] { return lib.Search("4", "8001010000", taxes); });
    EXPECT_EQ(logged.result, 0);
    EXPECT_TRUE(logged.messages.empty());
    const Seen shown = AsTheUserSees([&] { return lib.Search("1", "8001010000", docs); });
    EXPECT_EQ(shown.result, 0);
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_EQ(shown.messages[0], tav::os::Cp1251ToUtf8(notFound));
    lib.deinit();
    EXPECT_TRUE(log.Contains(notFound)) << log.Text();
}

}  // namespace

void Deployment::SetUp() {
    dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\n");
    dir_.Write("RBR.DBF", tavtools::dbf::Table(tavtools::dbf::Register(),
                                              {{{Company, "7501010010", std::string(u8"Тракия ООД"_cp),
                                                 std::string(u8"Пловдив"_cp), std::string(u8"ул. Марица 12"_cp),
                                                 "032 600 100", std::string(u8"Иван Петров Иванов"_cp), "4000"}}}));
    lib_ = std::make_unique<HostLibrary>(dir_.path());
}

TEST_F(Deployment, DirectSearchWritesTheHitIntoTheHostsBuffers) {
    ASSERT_EQ(lib_->init(0, 0), 1);
    GuardedBuffers b;
    ASSERT_EQ(lib_->Search("4", Company, b), 1);
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Тракия ООД"_cp));
    EXPECT_EQ(b.text(COR_CITY), std::string(u8"Пловдив"_cp));
    EXPECT_EQ(b.text(COR_MOLNAME), std::string(u8"Иван Петров Иванов"_cp));
    EXPECT_TRUE(b.untouched(CORLKDATE));
    EXPECT_TRUE(b.guardsIntact());
    GuardedBuffers none;
    EXPECT_EQ(lib_->Search("4", "999999999", none), 0);
    EXPECT_TRUE(none.untouched(COR_NAME));
    lib_->deinit();
}

TEST_F(Deployment, ChoiceReturnsTheRowConfirmedWithEnterAndNothingWhenClosed) {
    ASSERT_EQ(lib_->init(0, 0), 1);
    for (const Answer answer : {Answer::Enter, Answer::Close}) {
        const bool confirm = answer == Answer::Enter;
        GuardedBuffers b;
        const Seen seen = AsTheUserSees([&] { return lib_->Choose("4", Company, b); }, answer);
        EXPECT_EQ(seen.result, confirm ? 1 : 0);
        EXPECT_TRUE(seen.messages.empty());
        ASSERT_EQ(seen.window.rows.size(), 1u);
        EXPECT_EQ(seen.window.rows[0].front(), reinterpret_cast<const char*>(u8"Тракия ООД"));
        if (confirm) {
            EXPECT_EQ(b.text(COR_NAME), std::string(u8"Тракия ООД"_cp));
            EXPECT_EQ(b.text(COR_ADDR), std::string(u8"ул. Марица 12"_cp));
        } else {
            EXPECT_TRUE(b.untouched(COR_NAME));
        }
        EXPECT_TRUE(b.guardsIntact());
    }
    lib_->deinit();
}

}  // namespace tavtest::hosting
