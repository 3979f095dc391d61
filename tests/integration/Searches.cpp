// The two searches' cases, run by both platforms' suites (Searches.h).
#include "integration/Searches.h"

#include <filesystem>

#include "platform/os/DebugOutputCapture.h"

namespace tavtest::searches {

using namespace tav::record;
using namespace tav::literals;

void Searches::SetUp() {
    dir_.Write("TavCfg.ini", Deployment(dir_));
    popreg_.WriteData(PeopleUtf8);
    lib_ = std::make_unique<HostLibrary>(dir_.path());
    ASSERT_EQ(lib_->init(0, 0), 1);
}

void Searches::TearDown() {
    if (lib_) lib_->deinit();
    lib_.reset();
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

int Searches::Search(const char* sources, const char* id, GuardedBuffers& b) {
    Seen seen = AsTheUserSees([&] { return lib_->Search(sources, id, b); });
    messages_.insert(messages_.end(), seen.messages.begin(), seen.messages.end());
    return seen.result;
}

Shown Searches::Choose(const char* sources, const char* id, GuardedBuffers& b, Answer answer, int& result) {
    Seen seen = AsTheUserSees([&] { return lib_->Choose(sources, id, b); }, answer);
    messages_.insert(messages_.end(), seen.messages.begin(), seen.messages.end());
    result = seen.result;
    return seen.window;
}

TEST_F(Searches, DirectEmptySourcesAskNothingAndTouchNothing) {
    GuardedBuffers b;
    EXPECT_EQ(Search("", Person, b), 0);
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f)) << f;
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, DirectSkipsCharactersThatNameNoSource) {
    for (const char* sources : {"0,6789 4", ",4", "94"}) {
        GuardedBuffers b;
        EXPECT_EQ(Search(sources, Company, b), 1) << sources;
        EXPECT_EQ(b.text(COR_NAME), std::string(u8"Тракия ООД"_cp)) << sources;
        EXPECT_EQ(b.text(COR_PCODE), "4000") << sources;
        EXPECT_TRUE(b.guardsIntact()) << sources;
    }
}

TEST_F(Searches, DirectHitOfTheTaxesRegisterLeavesTheCardBuffersAlone) {
    GuardedBuffers b;
    ASSERT_EQ(Search("4", Company, b), 1);
    EXPECT_EQ(b.text(COR_CITY), std::string(u8"Пловдив"_cp));
    EXPECT_EQ(b.text(COR_ADDR), std::string(u8"ул. Марица 12"_cp));
    EXPECT_EQ(b.text(COR_PHONE), "032 600 100");
    EXPECT_EQ(b.text(COR_MOBPHONE), " ");
    EXPECT_EQ(b.text(COR_MOLNAME), std::string(u8"Иван Петров Иванов"_cp));
    EXPECT_TRUE(b.untouched(CORLKDATE));
    EXPECT_TRUE(b.untouched(CORLKOBL));
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, DirectStopsAtTheFirstSourceThatFinds) {
    GuardedBuffers registerFirst;
    ASSERT_EQ(Search("24", Person, registerFirst), 1);
    EXPECT_EQ(registerFirst.text(COR_NAME), std::string(u8"Мария Георгиева Петрова"_cp));
    EXPECT_EQ(registerFirst.text(COR_PHONE), "");  // the taxes register, which has a phone, was not asked
    EXPECT_EQ(registerFirst.text(CORLKDATE), "01.06.2015");
    GuardedBuffers taxesFirst;
    ASSERT_EQ(Search("42", Person, taxesFirst), 1);
    EXPECT_EQ(taxesFirst.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
    EXPECT_EQ(taxesFirst.text(COR_PHONE), "02 980 11 22");
    EXPECT_TRUE(taxesFirst.untouched(CORLKDATE));  // the register was not asked
    EXPECT_TRUE(taxesFirst.untouched(CORLKOBL));
}

TEST_F(Searches, DirectHitOfTheRegisterOverwritesFiveBuffersWithEmptyTexts) {
    GuardedBuffers b;
    ASSERT_EQ(Search("2", Person, b), 1);
    for (auto f : {COR_PHONE, COR_MOBPHONE, COR_EMAIL, COR_MOLNAME, COR_PCODE}) EXPECT_EQ(b.text(f), "") << f;
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Георгиева Петрова"_cp));
    EXPECT_EQ(b.text(COR_ADDR), std::string(u8"бул. Витоша № 5 aп. 12"_cp));
    EXPECT_EQ(b.text(CORLKDATE), "01.06.2015");
    EXPECT_EQ(b.text(CORLKOBL), std::string(u8"МВР София"_cp));
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, DirectNotFoundAnywhereTouchesNothing) {
    GuardedBuffers b;
    EXPECT_EQ(Search("2424", "0000000000", b), 0);
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f)) << f;
    EXPECT_TRUE(b.guardsIntact());
}

// Without their sections the databases answer false quietly, and the walk goes on.
TEST_F(Searches, DatabaseSourcesWithoutTheirSectionsAnswerFalseQuietly) {
    for (const char* sources : {"1", "3", "5", "135"}) {
        GuardedBuffers b;
        EXPECT_EQ(Search(sources, Company, b), 0) << sources;
        for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f)) << sources << " " << f;
    }
    GuardedBuffers after;
    ASSERT_EQ(Search("1354", Company, after), 1);
    EXPECT_EQ(after.text(COR_NAME), std::string(u8"Тракия ООД"_cp));
}

// What the library logged while `call` ran, each line without its time stamp.
template <class Call>
std::vector<std::string> LoggedBy(Call&& call) {
    tav::os::DebugOutputCapture capture;
    call();
    std::vector<std::string> bodies;
    for (const std::string& line : capture.Finish()) bodies.push_back(tavtest::LogBody(line));
    return bodies;
}

// The population register says in the log that it was asked and what it answered, or why it
// could not be asked, and never whom it was asked about.
TEST_F(Searches, ThePopulationRegisterLogsWhatItAnsweredAndWhyItCouldNotBeAsked) {
    const std::string entry = "SearchLBD :  Enter In", asking = "SearchLBD : asking PopReg.PersonInfo";
    GuardedBuffers found;
    const auto hit = LoggedBy([&] { EXPECT_EQ(Search("2", Person, found), 1); });
    EXPECT_EQ(hit, (std::vector<std::string>{entry, asking, "Found"}));
    GuardedBuffers missed;
    const auto miss = LoggedBy([&] { EXPECT_EQ(Search("2", "0000000000", missed), 0); });
    EXPECT_EQ(miss, (std::vector<std::string>{entry, asking, "Not found"}));

    // The server's own error: its data file is gone.
    std::filesystem::remove(popreg_.dir().path() / "people.txt");
    GuardedBuffers failed;
    const auto error = LoggedBy([&] { EXPECT_EQ(Search("2", Person, failed), 0); });
    const std::string findFailed = "the population register failed, Find: the system cannot find the file (0x80070002)";
    EXPECT_EQ(error, (std::vector<std::string>{entry, asking, "SearchLBD : " + findFailed,
                                               "Source 2 could not be asked : " + findFailed}));

    popreg_.Unregister();
    GuardedBuffers unregistered;
    const auto none = LoggedBy([&] { EXPECT_EQ(Search("2", Person, unregistered), 0); });
    ASSERT_EQ(none.size(), 3u);
    EXPECT_EQ(none[0], entry);
    const std::string why = "no connection to the population register, CLSIDFromProgID PopReg.PersonInfo: "
                            "ProgID not registered (CO_E_CLASSSTRING, 0x800401F3)";
    EXPECT_EQ(none[1], "SearchLBD : " + why);
    EXPECT_EQ(none[2], "Source 2 could not be asked : " + why);
    for (const auto* log : {&hit, &miss, &error, &none})
        for (const std::string& line : *log) {
            EXPECT_EQ(line.find(Person), std::string::npos) << line;
            EXPECT_EQ(line.find(std::string(u8"Мария"_cp)), std::string::npos) << line;
        }
}

TEST_F(Searches, ChooseListsOneRowPerSourceInOrderAndEnterTakesTheLast) {
    GuardedBuffers b;
    int result = -1;
    const Shown shown = Choose("24", Person, b, Answer::Enter, result);
    ASSERT_EQ(result, 1);
    ASSERT_TRUE(shown.found);
    ASSERT_EQ(shown.rows.size(), 2u);
    ASSERT_GT(shown.rows[0].size(), static_cast<std::size_t>(CardDateColumn));
    EXPECT_EQ(shown.rows[0].front(), U8(u8"Мария Георгиева Петрова"));
    EXPECT_EQ(shown.rows[0].back(), Label(2));
    EXPECT_EQ(shown.rows[0][CardDateColumn], "01.06.2015");
    EXPECT_EQ(shown.rows[0][CardRegionColumn], U8(u8"МВР София"));
    EXPECT_EQ(shown.rows[1].front(), U8(u8"Мария Петрова"));
    EXPECT_EQ(shown.rows[1].back(), Label(4));
    EXPECT_EQ(shown.rows[1][CardDateColumn], "");  // a row of another source shows empty card columns
    EXPECT_EQ(shown.rows[1][CardRegionColumn], "");
    EXPECT_EQ(shown.currentRow, 1);
    // The taxes row was chosen: its card columns were never set, and overwrite the register's.
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
    EXPECT_EQ(b.text(COR_PHONE), "02 980 11 22");
    EXPECT_EQ(b.text(CORLKDATE), "");
    EXPECT_EQ(b.text(CORLKOBL), "");
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, ChooseAsksADigitTwiceAndShowsTheHitTwice) {
    GuardedBuffers b;
    int result = -1;
    const Shown shown = Choose("44", Company, b, Answer::Enter, result);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_EQ(shown.rows[0], shown.rows[1]);
    EXPECT_EQ(shown.rows[0].front(), U8(u8"Тракия ООД"));
    EXPECT_EQ(shown.currentRow, 1);
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Тракия ООД"_cp));
}

TEST_F(Searches, CancelAfterARegisterHitAnswersFalseWithTheRegisterRecordInTheBuffers) {
    GuardedBuffers b;
    int result = -1;
    const Shown shown = Choose("2", Person, b, Answer::Close, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shown.rows.size(), 1u);
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Георгиева Петрова"_cp));
    EXPECT_EQ(b.text(COR_PHONE), "");
    EXPECT_EQ(b.text(CORLKDATE), "01.06.2015");
    EXPECT_EQ(b.text(CORLKOBL), std::string(u8"МВР София"_cp));
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, NextChoiceEmptiesTheListAndDirectSearchesAddNoTaxesRows) {
    GuardedBuffers b;
    int result = -1;
    Choose("4", Company, b, Answer::Enter, result);
    ASSERT_EQ(result, 1);
    GuardedBuffers d;
    ASSERT_EQ(Search("4", Company, d), 1);
    const Shown second = Choose("4", Person, b, Answer::Enter, result);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(second.rows.size(), 1u);
    EXPECT_EQ(second.rows[0].front(), U8(u8"Мария Петрова"));
}

TEST_F(Searches, CaptionShowsTheNumberExactlyAsPassed) {
    for (const char* id : {Person, "  8001015555 ", ""}) {
        GuardedBuffers b;
        int result = -1;
        const Shown shown = Choose("9", id, b, Answer::Close, result);
        EXPECT_EQ(result, 0) << '"' << id << '"';
        ASSERT_TRUE(shown.found);
        EXPECT_EQ(shown.caption, U8(u8"Намерени обекти съдържащи ЕГН/EИК ") + id) << '"' << id << '"';
        EXPECT_TRUE(shown.rows.empty());
    }
}

TEST_F(Searches, ChooseWithOnlyTheTradeApplicationListsNothing) {
    GuardedBuffers b;
    int result = -1;
    const Shown shown = Choose("5", Company, b, Answer::Enter, result);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(shown.found);
    EXPECT_TRUE(shown.rows.empty());
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f)) << f;
}

}  // namespace tavtest::searches
