#include "sources/SearchAppDatabase.h"

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <memory>

#include "db/pwdconsts.h"
#include "platform/Error.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "record/CorrespondentRecord.h"
#include "support/SilentServer.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using tav::record::CorrespondentFields;

namespace {

const std::string CorespTable =
    "create table CORESP (COR_ID integer, COR_EGN varchar(13), COR_NAME varchar(300), COR_CITY varchar(200), "
    "COR_ADDR varchar(250), COR_PHONE varchar(50), COR_MOBPHONE varchar(50), COR_EMAIL varchar(50), "
    "COR_PASPDATA varchar(20), COR_MOLNAME varchar(250), COR_PCODE varchar(10))";

std::string Coresp(int id, const std::string& egn, const std::string& name, const std::string& email) {
    return "insert into CORESP values (" + std::to_string(id) + ", '" + egn + "', '" + name + "', '" +
           std::string(u8"София"_cp) + "', '" + std::string(u8"ул. Витоша 1"_cp) + "', '02 123', '0888 1', " +
           email + ", '123456789', '" + std::string(u8"Мол Иванов"_cp) + "', '1000')";
}

const std::string LongName(300, '\xC0');  // 300 times "А"

tav::record::ResultTable ResultTableOf(bool withPostalCode = true) {
    std::vector<tav::data::TextFieldDef> defs;
    for (const auto& f : CorrespondentFields)
        if (withPostalCode || f.name != "COR_PCODE") defs.push_back({std::string(f.name), f.width});
    tav::record::ResultTable table(defs);
    table.Open();
    return table;
}

// AppendToResult, after `during` has run; the first `failing` calls deliver into a table that
// lacks a column, so the delivery itself fails.
struct Delivery {
    static inline int calls = 0;
    static inline int failing = 0;
    static inline std::function<void()> during;
    static void Reset(int failingCalls, std::function<void()> hook = {}) {
        calls = 0;
        failing = failingCalls;
        during = std::move(hook);
    }
    static void Callback(tav::record::ResultTable& table, tav::record::FoundSet& found, tav::record::SourceCode code) {
        ++calls;
        if (during) during();
        if (calls <= failing) {
            auto broken = ResultTableOf(false);
            tav::record::AppendToResult(broken, found, code);
        }
        tav::record::AppendToResult(table, found, code);
    }
};

using fbtest::Monitor;

class SearchAppDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!fbtest::MissingServer().empty()) return;
        auto env = fbtest::FromEnv();
        server_ = std::make_unique<fbtest::Server>(*env);
        docs_ = std::make_unique<fbtest::TestDatabase>(
            *server_, "docs",
            std::vector<std::string>{
                CorespTable,
                Coresp(1, "8001011234", std::string(u8"Иван Петров Иванов"_cp), "'ivan@example.bg'"),
                Coresp(2, "12\"34", std::string(u8"С кавичка"_cp), "null"),
                Coresp(3, "7702021234", LongName, "null"),
            });
        other_ = std::make_unique<fbtest::TestDatabase>(
            *server_, "docs2",
            std::vector<std::string>{CorespTable, Coresp(1, "9103035555", std::string(u8"Втора база"_cp), "null")});
        noTable_ = std::make_unique<fbtest::TestDatabase>(*server_, "notable", std::vector<std::string>{});
        props_ = std::make_unique<fbtest::TestDatabase>(
            *server_, "props",
            std::vector<std::string>{
                "create table PERSONS (PER_ID integer, PER_EGN varchar(13), PER_NAME varchar(200), "
                "PER_NM varchar(200), PER_ADDR varchar(250), PER_TELEFON varchar(50), PER_EMAIL varchar(50), "
                "PER_PDATA varchar(20), PER_PK varchar(10), PER_MOL integer)",
                std::string(u8"insert into PERSONS values (1, '121212', 'Фирма ООД', 'Пловдив', 'бул. Марица 5', "
                            "'032 55', 'firma@example.bg', 'паспорт', '4000', 2)"_cp),
                std::string(u8"insert into PERSONS values (2, '6505054444', 'Управител Георгиев', 'Пловдив', "
                            "'', '', null, '', '4000', null)"_cp),
            });
    }
    static void TearDownTestSuite() {
        // What the searches kept would hold the databases open against their drop.
        tav::sources::WaitForDatabaseWork();
        props_.reset();
        noTable_.reset();
        other_.reset();
        docs_.reset();
        server_.reset();
    }

    void SetUp() override {
        if (!server_) {
            const std::string why = fbtest::MissingServer();
            if (fbtest::ServerOptional()) GTEST_SKIP() << why;
            FAIL() << why;
        }
    }

    // "server:path" of a test database, split as the configuration keeps it.
    struct Entry {
        std::string server, path;
    };
    static Entry Of(const fbtest::TestDatabase& db) {
        const std::string& loc = db.Location();
        const auto colon = loc.find(':');
        return {loc.substr(0, colon), loc.substr(colon + 1)};
    }
    Entry Unreachable() const { return {server_->host + "/1", server_->dir + "/closed.fdb"}; }
    Entry Missing(const std::string& name) const { return {server_->ServerPart(), server_->dir + "/" + name}; }

    std::string WriteConfig(const std::string& section, const std::vector<Entry>& entries,
                            const std::string& password = {}, const std::string& common = {}) {
        const std::string key = "k3y!";
        std::string ini = "[Common]\r\nCredentialKey=" + key + "\r\nEncodedUserName=" +
                          tav::db::EncodeCredential(key, server_->user) + "\r\nEncodedPassword=" +
                          tav::db::EncodeCredential(key, password.empty() ? server_->password : password) + "\r\n" +
                          common;
        ini += "[" + section + "]\r\nNumber=" + std::to_string(entries.size()) + "\r\n";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            ini += "DBN" + n + "=DB" + n + "\r\nCaption" + n + "=Base " + n + "\r\nServIP" + n + "=" +
                   entries[i].server + "\r\nBaseName" + n + "=" + entries[i].path + "\r\n";
        }
        return dir_.Write("TavCfg.ini", ini).string();
    }

    bool Search(const std::string& config, tav::record::SourceCode code, const std::string& number,
                tav::record::MatchIndex match = 2, tav::record::ResultTable* table = nullptr,
                tav::record::FoundCallback callback = nullptr) {
        auto p = buffers_.pointers();
        return tav::sources::SearchAppDatabase(config, code, number.c_str(), tav::record::BaseBuffers(p.data(), 9), table,
                                               match, callback, context_);
    }

    static inline std::unique_ptr<fbtest::Server> server_;
    static inline std::unique_ptr<fbtest::TestDatabase> docs_, other_, noTable_, props_;
    tavtest::TempDir dir_;
    tavtest::GuardedBuffers buffers_;
    // What the source shows through its context, in order.
    std::vector<std::string> shown_;
    tav::sources::SearchContext context_{[this](const std::string& t) { shown_.push_back(t); }, {}, {}};
};

TEST_F(SearchAppDatabaseTest, DeliversTheRowIntoTheBuffers) {
    tavtest::LogCapture log;
    const std::string cfg = WriteConfig("Documents", {Of(*docs_)});
    ASSERT_TRUE(Search(cfg, 1, "8001011234", 3));
    EXPECT_EQ(shown_, std::vector<std::string>{});
    EXPECT_EQ(buffers_.text(tav::record::COR_NAME), std::string(u8"Иван Петров Иванов"_cp));
    EXPECT_EQ(buffers_.text(tav::record::COR_CITY), std::string(u8"София"_cp));
    EXPECT_EQ(buffers_.text(tav::record::COR_ADDR), std::string(u8"ул. Витоша 1"_cp));
    EXPECT_EQ(buffers_.text(tav::record::COR_PHONE), "02 123");
    EXPECT_EQ(buffers_.text(tav::record::COR_MOBPHONE), "0888 1");
    EXPECT_EQ(buffers_.text(tav::record::COR_EMAIL), "ivan@example.bg");
    EXPECT_EQ(buffers_.text(tav::record::COR_PASPDATA), "123456789");
    EXPECT_EQ(buffers_.text(tav::record::COR_MOLNAME), std::string(u8"Мол Иванов"_cp));
    EXPECT_EQ(buffers_.text(tav::record::COR_PCODE), "1000");
    EXPECT_TRUE(buffers_.guardsIntact());
    EXPECT_EQ(log.bodies(), (std::vector<std::string>{"dbMan Created", "getds executed"}));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(server_->password), std::string::npos);
}

TEST_F(SearchAppDatabaseTest, UnreachableFirstDatabaseShowsOneMessageThenTheSecondsRow) {
    const std::string cfg = WriteConfig("Documents", {Unreachable(), Of(*other_)});
    ASSERT_TRUE(Search(cfg, 1, "9103035555"));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_NE(shown_[0].find("Unable to complete network request"), std::string::npos)
        << shown_[0];
    EXPECT_EQ(buffers_.text(tav::record::COR_NAME), std::string(u8"Втора база"_cp));
}

TEST_F(SearchAppDatabaseTest, ServerThatNeverAnswersFailsAfterTheConnectTimeoutAndTheNextDatabaseDelivers) {
    tavtest::SilentServer silent;
    const std::string cfg = WriteConfig("Documents", {{silent.ServerPart(), "/hung.fdb"}, Of(*other_)}, {},
                                        "ConnectTimeout=2\r\n");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Search(cfg, 1, "9103035555"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A bound against a hang, far below the client's own three minutes.
    EXPECT_LT(seconds, 2 + 30.0);
    EXPECT_GE(seconds, 1.5);
    EXPECT_EQ(silent.Accepted(), 1);
    ASSERT_EQ(shown_.size(), 1u);
    // The message says what happened: no answer in that time, from that database.
    EXPECT_EQ(shown_[0], "Base 1: " + tav::sources::NoAnswerMessage(silent.ServerPart() + ":/hung.fdb", 2));
    EXPECT_EQ(buffers_.text(tav::record::COR_NAME), std::string(u8"Втора база"_cp));
}

TEST_F(SearchAppDatabaseTest, ThreeFailingDatabasesShowThreeMessages) {
    const std::string cfg = WriteConfig("Documents", {Unreachable(), Missing("absent_one.fdb"), Missing("absent_two.fdb")});
    EXPECT_FALSE(Search(cfg, 1, "8001011234"));
    const auto& m = shown_;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_NE(m[0].find("Unable to complete network request"), std::string::npos) << m[0];
    EXPECT_NE(m[1].find("absent_one.fdb"), std::string::npos) << m[1];
    EXPECT_NE(m[2].find("absent_two.fdb"), std::string::npos) << m[2];
    EXPECT_TRUE(buffers_.untouched(tav::record::COR_NAME));
}

// The trace names the client function that failed and never what it was given.
void ExpectTracedCall(const tavtest::LogCapture& log, const std::string& call) {
    std::vector<std::string> traced;
    for (const auto& b : log.bodies()) {
        EXPECT_EQ(b.find("9103035555"), std::string::npos) << b;
        EXPECT_EQ(b.find("wrong-password"), std::string::npos) << b;
        if (b.rfind("Client call failed : ", 0) == 0) traced.push_back(b);
    }
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_THAT(traced[0], ::testing::StartsWith("Client call failed : " + call + ", SQL code "));
}

TEST_F(SearchAppDatabaseTest, RefusedStatementAndWrongPasswordAreShownAndTheWalkGoesOn) {
    {
        tavtest::LogCapture log;
        const std::string cfg = WriteConfig("Documents", {Of(*noTable_), Of(*other_)});
        ASSERT_TRUE(Search(cfg, 1, "9103035555"));
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_NE(shown_[0].find("CORESP"), std::string::npos) << shown_[0];
        bool logged = false;
        for (const auto& b : log.bodies()) logged = logged || b.rfind("Exception in :   : ", 0) == 0;
        EXPECT_TRUE(logged);
        ExpectTracedCall(log, "isc_dsql_prepare");
    }
    tavtest::LogCapture log;
    const std::string cfg = WriteConfig("Documents", {Of(*other_)}, "wrong-password");
    EXPECT_FALSE(Search(cfg, 1, "9103035555"));
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_NE(shown_[1].find("password"), std::string::npos) << shown_[1];
    EXPECT_EQ(shown_[1].find("wrong-password"), std::string::npos);
    ExpectTracedCall(log, "isc_attach_database");
}

TEST_F(SearchAppDatabaseTest, OnlyTheFirstDatabaseIsContactedWhenItHoldsTheNumber) {
    const std::string cfg = WriteConfig("Documents", {Of(*docs_), Unreachable()});
    ASSERT_TRUE(Search(cfg, 1, "8001011234"));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(SearchAppDatabaseTest, NumberStaysInsideTheQuotedConstant) {
    const std::string cfg = WriteConfig("Documents", {Of(*docs_)});
    // The doubled quote reaches the server as one quote inside the constant.
    ASSERT_TRUE(Search(cfg, 1, "12\"34", 3));
    EXPECT_EQ(buffers_.text(tav::record::COR_NAME), std::string(u8"С кавичка"_cp));
    // Each would find a row (or fail) if it changed the statement.
    for (const std::string number : {"\" or 1=1 or \"", "x\" or COR_ID > 0 --", "1\"; delete from CORESP; --",
                                     "\" or \"\"=\"", "1;2"}) {
        EXPECT_FALSE(Search(cfg, 1, number, 2)) << number;
        EXPECT_TRUE(shown_.empty()) << number << ": " << shown_.front();
    }
    // None of them delivered a row over the first one.
    EXPECT_EQ(buffers_.text(tav::record::COR_NAME), std::string(u8"С кавичка"_cp));
    ASSERT_TRUE(Search(cfg, 1, "8001011234", 3));
}

TEST_F(SearchAppDatabaseTest, NullEmailGivesAnEmptyBufferAndLongValuesAreCut) {
    const std::string cfg = WriteConfig("Documents", {Of(*docs_)});
    ASSERT_TRUE(Search(cfg, 1, "7702021234", 3));
    EXPECT_EQ(buffers_.text(tav::record::COR_EMAIL), "");
    EXPECT_EQ(buffers_.text(tav::record::COR_NAME), std::string(CorrespondentFields[tav::record::COR_NAME].width, '\xC0'));
    EXPECT_TRUE(buffers_.guardsIntact());
}

TEST_F(SearchAppDatabaseTest, CallbackGetsTheRowAndBuffersStayUntouched) {
    std::vector<tav::data::TextFieldDef> defs;
    for (const auto& f : CorrespondentFields) defs.push_back({std::string(f.name), f.width});
    tav::record::ResultTable table(defs);
    table.Open();
    const std::string cfg = WriteConfig("Documents", {Of(*docs_)});
    ASSERT_TRUE(Search(cfg, 1, "8001011234", 2, &table, tav::record::AppendToResult));
    ASSERT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.CellText(0, tav::record::COR_NAME), std::string(u8"Иван Петров Иванов"_cp));
    EXPECT_EQ(table.CellText(0, tav::record::APPID), std::string(tav::record::SourceLabel(1)));
    for (std::size_t f = 0; f < tav::record::BaseFieldCount; ++f) EXPECT_TRUE(buffers_.untouched(f)) << f;
}

TEST_F(SearchAppDatabaseTest, ContainmentFindsAPartOfTheNumber) {
    const std::string cfg = WriteConfig("Documents", {Of(*docs_)});
    ASSERT_TRUE(Search(cfg, 1, "1234", 2));
    const std::string name = buffers_.text(tav::record::COR_NAME);
    EXPECT_TRUE(name == std::string(u8"Иван Петров Иванов"_cp) || name == std::string(LongName, 0, 200)) << name;
    EXPECT_FALSE(Search(cfg, 1, "1234", 3));
    EXPECT_TRUE(Search(cfg, 1, "800101", 1));
    EXPECT_FALSE(Search(cfg, 1, "011234", 1));
}

TEST_F(SearchAppDatabaseTest, PropertiesJoinTheResponsiblePerson) {
    const std::string cfg = WriteConfig("Properties", {Of(*props_)});
    ASSERT_TRUE(Search(cfg, 3, "121212", 2));
    EXPECT_EQ(buffers_.text(tav::record::COR_NAME), std::string(u8"Фирма ООД"_cp));
    EXPECT_EQ(buffers_.text(tav::record::COR_CITY), std::string(u8"Пловдив"_cp));
    EXPECT_EQ(buffers_.text(tav::record::COR_ADDR), std::string(u8"бул. Марица 5"_cp));
    EXPECT_EQ(buffers_.text(tav::record::COR_PHONE), "032 55");
    // The one-blank constant is a CHAR(1) value, and the profile trims fixed-length texts.
    EXPECT_EQ(buffers_.text(tav::record::COR_MOBPHONE), "");
    EXPECT_EQ(buffers_.text(tav::record::COR_EMAIL), "firma@example.bg");
    EXPECT_EQ(buffers_.text(tav::record::COR_PASPDATA), std::string(u8"паспорт"_cp));
    EXPECT_EQ(buffers_.text(tav::record::COR_MOLNAME), std::string(u8"Управител Георгиев"_cp));
    EXPECT_EQ(buffers_.text(tav::record::COR_PCODE), "4000");
    ASSERT_TRUE(Search(cfg, 3, "6505054444", 3));
    EXPECT_EQ(buffers_.text(tav::record::COR_MOLNAME), "");
    EXPECT_EQ(buffers_.text(tav::record::COR_EMAIL), "");
    // The documents section is not read for code 3.
    const std::string docsOnly = WriteConfig("Documents", {Of(*docs_)});
    EXPECT_FALSE(Search(docsOnly, 3, "8001011234"));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(SearchAppDatabaseTest, OtherCodesAnswerFalseWithoutADatabase) {
    tavtest::LogCapture log;
    const std::string cfg = WriteConfig("Documents", {Unreachable()});
    for (tav::record::SourceCode code : {0, 2, 4, 5, 9}) EXPECT_FALSE(Search(cfg, code, "8001011234")) << code;
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(log.bodies().empty());
    const std::string missing = (dir_.path() / "nothere" / "TavCfg.ini").string();
    for (tav::record::SourceCode code : {1, 3, 5}) {
        try {
            Search(missing, code, "1");
            ADD_FAILURE() << "no error for code " << code;
        } catch (const tav::Error& e) {
            EXPECT_EQ(std::string(e.what()), missing + std::string(u8" - Не е намерен !"_cp));
        }
    }
    EXPECT_TRUE(shown_.empty());
}

TEST_F(SearchAppDatabaseTest, EmptySectionVisitsNothing) {
    const std::string cfg = WriteConfig("Properties", {Of(*props_)});
    EXPECT_FALSE(Search(cfg, 1, "121212"));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(SearchAppDatabaseTest, StatementsReachTheServerExactly) {
    const Monitor monitor{*server_};
    const struct {
        tav::record::SourceCode code;
        const char* section;
        fbtest::TestDatabase* db;
        std::string number, expected;
    } cases[] = {
        {1, "Documents", docs_.get(), "8001011234",
         "Select COR_NAME, COR_CITY,COR_ADDR,COR_PHONE,COR_MOBPHONE,COR_EMAIL,       COR_PASPDATA,COR_MOLNAME,COR_PCODE "
         "from CORESP where COR_EGN  containing  \"8001011234\"  "},
        {3, "Properties", props_.get(), "121212",
         "Select p.PER_NAME COR_NAME , p.PER_NM COR_CITY, p.PER_ADDR COR_ADDR, p.PER_TELEFON COR_PHONE,  \" \" as "
         "COR_MOBPHONE,p.PER_EMAIL COR_EMAIL, p.PER_PDATA COR_PASPDATA, mol.per_name  COR_MOLNAME,p.PER_PK  COR_PCODE "
         "from PERSONS p left join persons mol on mol.per_id = p.per_mol where p.PER_EGN   containing  \"121212\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        // The dataset is still open while its row is delivered, so the server still holds it.
        Delivery::Reset(0, [&] { seen = monitor.Statements(*c.db); });
        auto table = ResultTableOf();
        ASSERT_TRUE(Search(WriteConfig(c.section, {Of(*c.db)}), c.code, c.number, 2, &table, Delivery::Callback));
        EXPECT_THAT(seen, ::testing::ElementsAre(c.expected)) << c.section;
    }
}

TEST_F(SearchAppDatabaseTest, OnlyTheFirstRowIsDeliveredAlsoThroughTheCallback) {
    auto table = ResultTableOf();
    // Two rows of the first database contain 1234.
    ASSERT_TRUE(Search(WriteConfig("Documents", {Of(*docs_), Of(*other_)}), 1, "1234", 2, &table,
                       tav::record::AppendToResult));
    ASSERT_EQ(table.RecordCount(), 1);
    const std::string name = table.CellText(0, tav::record::COR_NAME);
    EXPECT_TRUE(name == std::string(u8"Иван Петров Иванов"_cp) || name == std::string(LongName, 0, 200)) << name;
}

TEST_F(SearchAppDatabaseTest, AFailedDeliveryIsShownAndTheNextDatabaseDelivers) {
    Delivery::Reset(1);
    auto table = ResultTableOf();
    // "0" is in a number of both databases.
    ASSERT_TRUE(Search(WriteConfig("Documents", {Of(*docs_), Of(*other_)}), 1, "0", 2, &table, Delivery::Callback));
    EXPECT_EQ(Delivery::calls, 2);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_NE(shown_[0].find("COR_PCODE"), std::string::npos) << shown_[0];
    ASSERT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.CellText(0, tav::record::COR_NAME), std::string(u8"Втора база"_cp));
}

// Kept or not, a pass leaves no transaction or statement behind; with KeepAttachments=0 it leaves
// no attachment either, otherwise one per database until its idle time is over.
TEST_F(SearchAppDatabaseTest, EveryPassReleasesItsConnectionOrKeepsItIdle) {
    // What the earlier cases of this program kept would close during the first pass and blur the count.
    tav::sources::WaitForDatabaseWork();
    const Monitor monitor{*server_};
    const std::vector<fbtest::TestDatabase*> dbs = {noTable_.get(), docs_.get(), other_.get()};
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        shown_.clear();
        std::vector<int> before;
        for (auto* db : dbs) before.push_back(monitor.Attachments(*db));
        int duringDelivery = -1;
        // The statement fails on the first, the delivery on the second, the third delivers.
        Delivery::Reset(1, [&] {
            if (Delivery::calls == 1) duringDelivery = monitor.Attachments(*docs_);
        });
        auto table = ResultTableOf();
        ASSERT_TRUE(Search(WriteConfig("Documents", {Of(*noTable_), Of(*docs_), Of(*other_)}, {},
                                       "KeepAttachments=" + std::to_string(keep) + "\r\n"),
                           1, "0", 2, &table, Delivery::Callback));
        EXPECT_EQ(shown_.size(), 2u);
        EXPECT_EQ(duringDelivery, before[1] + 1);  // the count sees the search's own attachment
        for (std::size_t i = 0; i < dbs.size(); ++i) {
            EXPECT_TRUE(tavtest::Eventually(
                [&] { return monitor.Attachments(*dbs[i]) == before[i] + keep && monitor.Transactions(*dbs[i]) == 0; },
                std::chrono::seconds(5)))
                << i;
            EXPECT_EQ(monitor.Statements(*dbs[i]), std::vector<std::string>{}) << i;
        }
        for (std::size_t i = 0; i < dbs.size(); ++i)
            EXPECT_TRUE(tavtest::Eventually([&] { return monitor.Attachments(*dbs[i]) == before[i]; },
                                            std::chrono::seconds(5)))
                << i;
    }
}

TEST_F(SearchAppDatabaseTest, AnInvalidMatchIndexAnswersFalseWithoutADatabase) {
    tavtest::LogCapture log;
    // An unreachable database would show a message if it were contacted.
    const std::string cfg = WriteConfig("Documents", {Unreachable()});
    for (tav::record::MatchIndex m : {0, 4, -1, 32767}) EXPECT_FALSE(Search(cfg, 1, "8001011234", m)) << m;
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(log.bodies().empty());
    const std::string missing = (dir_.path() / "nothere" / "TavCfg.ini").string();
    EXPECT_THROW(Search(missing, 1, "1", 0), tav::Error);
}

}  // namespace
