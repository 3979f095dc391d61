// The two searches end to end: the built library loaded from a deployment folder with its
// TavCfg.ini, the taxes register written as a dBASE file, the real population register server.
#include <gtest/gtest.h>
#include <stdlib.h>


#include "integration/HostLibrary.h"
#include "integration/Screen.h"
#include "lbd/PopRegTestServer.h"
#include "tools/common/DbfTables.h"
#include "platform/os/Cp1251Literal.h"
#include "integration/SampleRegisters.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using namespace tav::api;

namespace tavtest {
namespace {



class Searches : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\n");
        dir_.Write("RBR.DBF", SampleTaxesRegister());
        popreg_.WriteData(PeopleUtf8);
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }
    void TearDown() override {
        lib_->deinit();
        lib_.reset();
    }

    TempDir dir_;
    PopRegServer popreg_;
    std::unique_ptr<HostLibrary> lib_;
};

TEST_F(Searches, DirectEmptySourcesAskNothingAndTouchNothing) {
    GuardedBuffers b;
    EXPECT_EQ(lib_->Search("", Person, b), 0);
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f));
}

TEST_F(Searches, DirectSkipsCharactersThatNameNoSource) {
    for (const char* sources : {"0,6789 4", ",4", "94"}) {
        GuardedBuffers b;
        EXPECT_EQ(lib_->Search(sources, Company, b), 1) << sources;
        EXPECT_EQ(b.text(COR_NAME), std::string(u8"Тракия ООД"_cp)) << sources;
    }
}

TEST_F(Searches, DirectHitOfTheTaxesRegisterLeavesTheCardBuffersAlone) {
    GuardedBuffers b;
    ASSERT_EQ(lib_->Search("4", Company, b), 1);
    EXPECT_EQ(b.text(COR_CITY), std::string(u8"Пловдив"_cp));
    EXPECT_EQ(b.text(COR_MOBPHONE), " ");
    EXPECT_EQ(b.text(COR_MOLNAME), std::string(u8"Иван Петров Иванов"_cp));
    EXPECT_TRUE(b.untouched(CORLKDATE));
    EXPECT_TRUE(b.untouched(CORLKOBL));
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, DirectStopsAtTheFirstSourceThatFinds) {
    GuardedBuffers registerFirst;
    ASSERT_EQ(lib_->Search("24", Person, registerFirst), 1);
    EXPECT_EQ(registerFirst.text(COR_NAME), std::string(u8"Мария Георгиева Петрова"_cp));
    EXPECT_EQ(registerFirst.text(COR_PHONE), "");  // the taxes register, which has a phone, was not asked
    GuardedBuffers taxesFirst;
    ASSERT_EQ(lib_->Search("42", Person, taxesFirst), 1);
    EXPECT_EQ(taxesFirst.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
    EXPECT_TRUE(taxesFirst.untouched(CORLKDATE));  // the register was not asked
}

TEST_F(Searches, DirectHitOfTheRegisterOverwritesFiveBuffersWithEmptyTexts) {
    GuardedBuffers b;
    ASSERT_EQ(lib_->Search("2", Person, b), 1);
    for (auto f : {COR_PHONE, COR_MOBPHONE, COR_EMAIL, COR_MOLNAME, COR_PCODE}) EXPECT_EQ(b.text(f), "") << f;
    EXPECT_EQ(b.text(COR_ADDR), std::string(u8"бул. Витоша № 5 aп. 12"_cp));
    EXPECT_EQ(b.text(CORLKDATE), "01.06.2015");
    EXPECT_EQ(b.text(CORLKOBL), std::string(u8"МВР София"_cp));
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, DirectNotFoundAnywhereTouchesNothing) {
    GuardedBuffers b;
    EXPECT_EQ(lib_->Search("2424", "0000000000", b), 0);
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f));
}

TEST_F(Searches, ChooseListsOneRowPerSourceInOrderAndEnterTakesTheLast) {
    GuardedBuffers b;
    Screen seen;
    Watch(seen, PressEnter);
    ASSERT_EQ(lib_->Choose("24", Person, b), 1);
    ASSERT_EQ(seen.names.size(), 2u);
    EXPECT_EQ(seen.names[0], Q(u8"Мария Георгиева Петрова"_cp));
    EXPECT_EQ(seen.labels[0], Q(SourceLabel(2)));
    EXPECT_EQ(seen.names[1], Q(u8"Мария Петрова"_cp));
    EXPECT_EQ(seen.labels[1], Q(SourceLabel(4)));
    EXPECT_EQ(seen.currentRow, 1);
    EXPECT_EQ(seen.rows[0][CardDateColumn], "01.06.2015");
    EXPECT_EQ(seen.rows[0][CardRegionColumn], Q(u8"МВР София"_cp));
    EXPECT_EQ(seen.rows[1][CardDateColumn], "");  // a row of another source shows empty card columns
    EXPECT_EQ(seen.rows[1][CardRegionColumn], "");
    // The taxes row was chosen: its card columns were never set.
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
    EXPECT_EQ(b.text(COR_PHONE), "02 980 11 22");
    EXPECT_EQ(b.text(CORLKDATE), "");
    EXPECT_EQ(b.text(CORLKOBL), "");
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, ChooseAsksADigitTwiceAndShowsTheHitTwice) {
    GuardedBuffers b;
    Screen seen;
    Watch(seen, PressEnter);
    ASSERT_EQ(lib_->Choose("44", Company, b), 1);
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[0], seen.rows[1]);
    EXPECT_EQ(seen.names[0], Q(u8"Тракия ООД"_cp));
}

TEST_F(Searches, CancelAfterARegisterHitAnswersFalseWithTheRegisterRecordInTheBuffers) {
    GuardedBuffers b;
    Screen seen;
    Watch(seen, CloseFrame);
    EXPECT_EQ(lib_->Choose("2", Person, b), 0);
    EXPECT_EQ(seen.names.size(), 1u);
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Георгиева Петрова"_cp));
    EXPECT_EQ(b.text(CORLKDATE), "01.06.2015");
}

TEST_F(Searches, NextChoiceEmptiesTheListAndDirectSearchesAddNoTaxesRows) {
    GuardedBuffers b;
    Screen first;
    Watch(first, PressEnter);
    ASSERT_EQ(lib_->Choose("4", Company, b), 1);
    GuardedBuffers d;
    ASSERT_EQ(lib_->Search("4", Company, d), 1);
    Screen second;
    Watch(second, PressEnter);
    ASSERT_EQ(lib_->Choose("4", Person, b), 1);
    ASSERT_EQ(second.names.size(), 1u);
    EXPECT_EQ(second.names[0], Q(u8"Мария Петрова"_cp));
}

}  // namespace
}  // namespace tavtest
