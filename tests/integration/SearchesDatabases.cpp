// The searches' cases with the databases, run by both platforms' suites (SearchesDatabases.h).
#include "integration/SearchesDatabases.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "integration/SampleRegisters.h"
#include "platform/os/Cp1251Literal.h"
#include "record/CorrespondentRecord.h"
#include "support/SilentServer.h"

namespace tavtest::searches {

using namespace tav::record;
using namespace tav::literals;

namespace {
const char* const Unreachable = "127.0.0.1/1:/nowhere/gone.fdb";
}  // namespace

void SearchesWithDatabases::SetUpTestSuite() {
    const auto env = fbtest::FromEnv();
    if (!env) return;
    server_ = std::make_unique<fbtest::Server>(*env);
    docs_ = std::make_unique<fbtest::TestDatabase>(
        *server_, "e2edocs",
        std::vector<std::string>{CorespTable,
                                 std::string(u8"insert into CORESP values ('8001015555', 'М. Петрова (деловодство)', "
                                             "'София', 'ул. Шипка 3', '02 111', '0888 111', null, '', '', '1000')"_cp)});
    props_ = std::make_unique<fbtest::TestDatabase>(
        *server_, "e2eprops",
        std::vector<std::string>{
            PersonsTable,
            std::string(u8"insert into PERSONS values (1, '121212120', 'Тракия (имоти)', 'Пловдив', "
                        "'ул. Марица 12', '032 600 100', 'trakia@example.bg', '', '4000', 2)"_cp),
            std::string(u8"insert into PERSONS values (2, '7501010010', 'Иван Иванов', 'Пловдив', '', '', null, "
                        "'', '4000', null)"_cp),
            std::string(u8"insert into PERSONS values (3, '8001015555', 'Мария (имоти)', 'София', '', '', null, "
                        "'', '1000', null)"_cp)});
}

void SearchesWithDatabases::TearDownTestSuite() {
    props_.reset();
    docs_.reset();
    server_.reset();
}

void SearchesWithDatabases::SetUp() {
    TAV_REQUIRE_SUITE_SERVER(server_);
    dir_.Write("RBR.DBF", SampleTaxesRegister());
    popreg_.WriteData(PeopleUtf8);
}

void SearchesWithDatabases::TearDown() {
    if (lib_) lib_->deinit();
    lib_.reset();
}

Seen SearchesWithDatabases::Search(const char* sources, const char* id, GuardedBuffers& b) {
    return AsTheUserSees([&] { return lib_->Search(sources, id, b); });
}

Seen SearchesWithDatabases::Choose(const char* sources, const char* id, GuardedBuffers& b) {
    return AsTheUserSees([&] { return lib_->Choose(sources, id, b); });
}

void SearchesWithDatabases::Configure(const std::vector<std::string>& documents,
                                      const std::vector<std::string>& properties, const std::string& common) {
    dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *server_) + common +
                                 DatabaseSection("Documents", documents) + DatabaseSection("Properties", properties));
    lib_ = std::make_unique<HostLibrary>(dir_.path());
    ASSERT_EQ(lib_->init(0, 0), 1);
}

TEST_F(SearchesWithDatabases, DirectSearchFindsInEachDatabaseSource) {
    Configure({docs_->Location()}, {props_->Location()});
    GuardedBuffers docs;
    Seen seen = Search("1", Person, docs);
    ASSERT_EQ(seen.result, 1);
    EXPECT_EQ(docs.text(COR_NAME), std::string(u8"М. Петрова (деловодство)"_cp));
    EXPECT_EQ(docs.text(COR_MOBPHONE), "0888 111");
    EXPECT_EQ(docs.text(COR_EMAIL), "");  // null
    EXPECT_EQ(docs.text(COR_PCODE), "1000");
    EXPECT_TRUE(docs.untouched(CORLKDATE));
    EXPECT_TRUE(docs.guardsIntact());

    // Not in the documents database: the walk goes on to the properties one.
    GuardedBuffers props;
    seen = Search("13", Company, props);
    ASSERT_EQ(seen.result, 1);
    EXPECT_EQ(props.text(COR_NAME), std::string(u8"Тракия (имоти)"_cp));
    EXPECT_EQ(props.text(COR_ADDR), std::string(u8"ул. Марица 12"_cp));
    EXPECT_EQ(props.text(COR_EMAIL), "trakia@example.bg");
    EXPECT_EQ(props.text(COR_MOBPHONE), "");  // the statement's one-blank constant, trimmed
    EXPECT_EQ(props.text(COR_MOLNAME), std::string(u8"Иван Иванов"_cp));
    EXPECT_TRUE(props.guardsIntact());
    EXPECT_TRUE(seen.messages.empty());
}

TEST_F(SearchesWithDatabases, DirectSearchShowsTheUnreachableDatabaseAndFindsInTheNext) {
    Configure({Unreachable, docs_->Location()}, {});
    GuardedBuffers b;
    const Seen seen = Search("1,4", Person, b);
    ASSERT_EQ(seen.result, 1);
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_NE(seen.messages[0].find("127.0.0.1"), std::string::npos) << seen.messages[0];
    // The user is told which database failed: the caption of its entry comes first.
    EXPECT_EQ(seen.messages[0].rfind("db1: ", 0), 0u) << seen.messages[0];
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"М. Петрова (деловодство)"_cp));
    EXPECT_EQ(b.text(COR_EMAIL), "");  // null
    EXPECT_TRUE(b.untouched(CORLKDATE));
}

TEST_F(SearchesWithDatabases, ChooseWithAHitInEverySourceListsThemInTheOrderOfTheDigits) {
    Configure({docs_->Location()}, {props_->Location()});
    GuardedBuffers b;
    const Seen seen = Choose("3124", Person, b);
    ASSERT_EQ(seen.result, 1);
    ASSERT_TRUE(seen.window.found);
    ASSERT_EQ(seen.window.rows.size(), 4u);
    const std::vector<std::string> names = {U8(u8"Мария (имоти)"), U8(u8"М. Петрова (деловодство)"),
                                            U8(u8"Мария Георгиева Петрова"), U8(u8"Мария Петрова")};
    const std::vector<std::string> labels = {Label(3), Label(1), Label(2), Label(4)};
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(seen.window.rows[r].front(), names[r]) << r;
        EXPECT_EQ(seen.window.rows[r].back(), labels[r]) << r;
    }
    EXPECT_EQ(seen.window.currentRow, 3);
    EXPECT_TRUE(seen.messages.empty());
    // Enter takes the current row, the last one: the taxes register's.
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
    EXPECT_EQ(b.text(CORLKOBL), "");
}

TEST_F(SearchesWithDatabases, ServerThatNeverAnswersIsShownAfterTheConnectTimeoutAndTheWalkGoesOn) {
    SilentServer silent;
    Configure({silent.ServerPart() + ":/hung.fdb", docs_->Location()}, {}, "ConnectTimeout=2\r\n");
    GuardedBuffers b;
    const auto start = std::chrono::steady_clock::now();
    const Seen seen = Choose("14", Person, b);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(seen.result, 1);
    EXPECT_LT(seconds, 2 + 30.0);  // a bound against a hang: the client alone would wait three minutes
    EXPECT_EQ(silent.Accepted(), 1);
    ASSERT_EQ(seen.messages.size(), 1u);
    // The next database of the walk, then the next source.
    ASSERT_EQ(seen.window.rows.size(), 2u);
    EXPECT_EQ(seen.window.rows[0].front(), U8(u8"М. Петрова (деловодство)"));
    EXPECT_EQ(seen.window.rows[0].back(), Label(1));
    EXPECT_EQ(seen.window.rows[1].back(), Label(4));
}

TEST_F(SearchesWithDatabases, TaxesFirstStopsBeforeTheDatabasesAreContacted) {
    SilentServer silent;
    Configure({silent.ServerPart() + ":/never.fdb"}, {silent.ServerPart() + ":/never.fdb"});
    GuardedBuffers b;
    const Seen seen = Search("413", Person, b);
    ASSERT_EQ(seen.result, 1);
    EXPECT_EQ(silent.Accepted(), 0);
    EXPECT_TRUE(seen.messages.empty());
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
}

TEST_F(SearchesWithDatabases, TradeApplicationAloneNeverFinds) {
    Configure({Unreachable}, {Unreachable});
    GuardedBuffers b;
    const Seen seen = Search("5", Person, b);
    EXPECT_EQ(seen.result, 0);
    EXPECT_TRUE(seen.messages.empty());
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f));
}

TEST_F(SearchesWithDatabases, MissingConfigurationEndsTheCallShownAndFalse) {
    Configure({docs_->Location()}, {});
    std::filesystem::remove(dir().path() / "TavCfg.ini");
    for (bool choose : {false, true}) {
        GuardedBuffers b;
        const Seen seen = choose ? Choose("41", Person, b) : Search("14", Person, b);
        EXPECT_EQ(seen.result, 0) << choose;
        ASSERT_EQ(seen.messages.size(), 1u) << choose;
        const std::string ending = U8(u8" - Не е намерен !");
        EXPECT_EQ(seen.messages[0].substr(seen.messages[0].size() - std::min(seen.messages[0].size(), ending.size())),
                  ending)
            << seen.messages[0];
        EXPECT_FALSE(seen.window.found) << choose;  // the choice ends before its window
        for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f));
    }
}

// Attachments kept between lookups, as the server sees them (MON$ATTACHMENTS and its companions,
// asked from an attachment of their own each time).
namespace {

const std::string DocsName(u8"М. Петрова (деловодство)"_cp);
const std::string PropsName(u8"Тракия (имоти)"_cp);

// A lookup that asks both database sources: the number is only in the properties database.
void ExpectBothSourcesAsked(const Seen& seen, const GuardedBuffers& b) {
    EXPECT_EQ(seen.result, 1);
    EXPECT_EQ(b.text(COR_NAME), PropsName);
    EXPECT_EQ(seen.messages, std::vector<std::string>{});
}

}  // namespace

TEST_F(SearchesWithDatabases, KeptAttachmentsServeTheNextLookupsAndHoldNothingBetweenThem) {
    Configure({docs_->Location()}, {props_->Location()});  // KeepAttachments as it comes
    const fbtest::Monitor monitor{*server_};
    std::vector<std::vector<std::string>> seenIds;
    for (int lookup = 0; lookup < 4; ++lookup) {
        SCOPED_TRACE(lookup);
        GuardedBuffers b;
        ExpectBothSourcesAsked(Search("13", Company, b), b);
        // The lookup's transaction is committed and its statement freed once it is done.
        EXPECT_TRUE(Eventually([&] { return monitor.Transactions(*docs_) + monitor.Transactions(*props_) == 0; },
                               std::chrono::seconds(5)));
        EXPECT_EQ(monitor.Statements(*docs_), std::vector<std::string>{});
        EXPECT_EQ(monitor.Statements(*props_), std::vector<std::string>{});
        std::vector<std::string> ids = monitor.AttachmentIds(*docs_);
        for (const std::string& id : monitor.AttachmentIds(*props_)) ids.push_back(id);
        seenIds.push_back(ids);
    }
    // One attachment to each database, the same one, over all the lookups.
    for (const auto& ids : seenIds) {
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids, seenIds.front());
    }
    // DeinitSearchDLL closes them before it returns.
    lib().deinit();
    EXPECT_EQ(monitor.Attachments(*docs_), 0);
    EXPECT_EQ(monitor.Attachments(*props_), 0);
}

TEST_F(SearchesWithDatabases, WithKeepAttachmentsZeroEveryLookupLeavesNoAttachment) {
    Configure({docs_->Location()}, {props_->Location()}, "KeepAttachments=0\r\n");
    const fbtest::Monitor monitor{*server_};
    for (int lookup = 0; lookup < 3; ++lookup) {
        SCOPED_TRACE(lookup);
        GuardedBuffers b;
        ExpectBothSourcesAsked(Search("13", Company, b), b);
        // Detached off the call's wait, as before attachments were kept.
        EXPECT_TRUE(Eventually([&] { return monitor.Attachments(*docs_) + monitor.Attachments(*props_) == 0; },
                               std::chrono::seconds(5)));
    }
}

TEST_F(SearchesWithDatabases, KeptAttachmentsCloseOnceIdleForTheirTimeWithoutASearch) {
    Configure({docs_->Location()}, {props_->Location()}, "KeepAttachments=1\r\n");
    const fbtest::Monitor monitor{*server_};
    GuardedBuffers b;
    ExpectBothSourcesAsked(Search("13", Company, b), b);
    const auto done = std::chrono::steady_clock::now();
    EXPECT_EQ(monitor.Attachments(*docs_), 1);
    EXPECT_EQ(monitor.Attachments(*props_), 1);
    ASSERT_TRUE(Eventually([&] { return monitor.Attachments(*docs_) + monitor.Attachments(*props_) == 0; },
                           std::chrono::seconds(5)));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - done).count(), 0.9);
    // The next lookup attaches afresh.
    GuardedBuffers again;
    ExpectBothSourcesAsked(Search("13", Company, again), again);
    EXPECT_EQ(monitor.Attachments(*docs_), 1);
}

// As after a restart of the server, or an administrator ending the attachment: the next lookup
// finds it out, attaches afresh, and says nothing of it.
TEST_F(SearchesWithDatabases, AKeptAttachmentTheServerDroppedGivesWayToAFreshOneWithoutAMessage) {
    Configure({docs_->Location()}, {props_->Location()});
    const fbtest::Monitor monitor{*server_};
    GuardedBuffers first;
    ExpectBothSourcesAsked(Search("13", Company, first), first);
    ASSERT_TRUE(Eventually([&] { return monitor.Transactions(*docs_) + monitor.Transactions(*props_) == 0; },
                           std::chrono::seconds(5)));
    const auto docsIds = monitor.AttachmentIds(*docs_), propsIds = monitor.AttachmentIds(*props_);
    ASSERT_EQ(docsIds.size(), 1u);
    ASSERT_EQ(propsIds.size(), 1u);
    monitor.Drop(*docs_, docsIds[0]);
    monitor.Drop(*props_, propsIds[0]);
    ASSERT_EQ(monitor.Attachments(*docs_) + monitor.Attachments(*props_), 0);
    for (const char* sources : {"13", "31"}) {
        SCOPED_TRACE(sources);
        GuardedBuffers b;
        ExpectBothSourcesAsked(Search(sources, Company, b), b);
    }
    const auto docsNow = monitor.AttachmentIds(*docs_), propsNow = monitor.AttachmentIds(*props_);
    ASSERT_EQ(docsNow.size(), 1u);
    ASSERT_EQ(propsNow.size(), 1u);
    EXPECT_NE(docsNow[0], docsIds[0]);
    EXPECT_NE(propsNow[0], propsIds[0]);
}

// A kept attachment serves only the location and log-in it was made for: one the configuration no
// longer names, or names with another log-in, is closed at the next lookup that reads it.
TEST_F(SearchesWithDatabases, KeptAttachmentsCloseWhenTheirLocationOrLogInIsNoLongerConfigured) {
    fbtest::TestDatabase other(*server_, "e2eother",
                               {CorespTable, std::string(u8"insert into CORESP values ('8001015555', 'Друга база', "
                                                         "'', '', '', '', null, '', '', '')"_cp)});
    const fbtest::Monitor monitor{*server_};
    Configure({docs_->Location()}, {});
    GuardedBuffers b;
    ASSERT_EQ(Search("1", Person, b).result, 1);
    EXPECT_EQ(b.text(COR_NAME), DocsName);
    ASSERT_EQ(monitor.Attachments(*docs_), 1);
    // The entry now names another database.
    dir().Write("TavCfg.ini",
                CommonSection(dir().dirWithSeparator(), *server_) + DatabaseSection("Documents", {other.Location()}));
    GuardedBuffers moved;
    ASSERT_EQ(Search("1", Person, moved).result, 1);
    EXPECT_EQ(moved.text(COR_NAME), std::string(u8"Друга база"_cp));
    EXPECT_TRUE(Eventually([&] { return monitor.Attachments(*docs_) == 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(monitor.Attachments(other), 1);
    // A log-in the server refuses gets the server's answer, not the kept attachment.
    fbtest::Server wrong = *server_;
    wrong.password += "x";
    dir().Write("TavCfg.ini",
                CommonSection(dir().dirWithSeparator(), wrong) + DatabaseSection("Documents", {other.Location()}));
    GuardedBuffers refused;
    const Seen seen = Search("1", Person, refused);
    EXPECT_EQ(seen.result, 0);
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_TRUE(refused.untouched(COR_NAME));
    EXPECT_TRUE(Eventually([&] { return monitor.Attachments(other) == 0; }, std::chrono::seconds(5)));
    lib().deinit();
}

// Host threads searching at once never share an attachment: each lookup has the kept one or one of
// its own, every answer is a lone search's, and what stays kept is one per database.
TEST_F(SearchesWithDatabases, HostThreadsSearchingAtOnceEachGetTheirOwnOrTheKeptAttachment) {
    Configure({docs_->Location()}, {props_->Location()});
    const fbtest::Monitor monitor{*server_};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 6; ++round) {
                GuardedBuffers b;
                if (lib().Search("13", Company, b) != 1 || b.text(COR_NAME) != PropsName || !b.guardsIntact()) ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(Eventually([&] { return monitor.Attachments(*docs_) == 1 && monitor.Attachments(*props_) == 1; },
                           std::chrono::seconds(5)))
        << monitor.Attachments(*docs_) << " and " << monitor.Attachments(*props_);
    lib().deinit();
    EXPECT_EQ(monitor.Attachments(*docs_) + monitor.Attachments(*props_), 0);
}

}  // namespace tavtest::searches
