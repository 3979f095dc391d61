#include "platform/data/TRxMemoryData.h"

#include <gtest/gtest.h>

#include "platform/Error.h"

using tav::data::TRxMemoryData;

namespace {

TRxMemoryData Table() { return TRxMemoryData({{"COR_NAME", 5}, {"APPID", 3}, {"CORLKDATE", 4}}); }

TEST(TRxMemoryData, ClosedUntilOpenedAndEmptyingAClosedTableDoesNothing) {
    auto t = Table();
    EXPECT_FALSE(t.Active());
    t.EmptyTable();
    EXPECT_THROW(t.Append(), tav::Error);
    t.Open();
    EXPECT_TRUE(t.Active());
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.RecNo(), -1);
}

TEST(TRxMemoryData, ColumnsByNameWithoutCaseCutToSize) {
    auto t = Table();
    t.Open();
    t.Append();
    t.SetFieldText("cor_name", "abcdefgh");
    t.SetFieldText("AppId", "xy");
    t.Post();
    EXPECT_EQ(t.FieldByName("COR_NAME"), "abcde");
    EXPECT_EQ(t.FieldByName("appid"), "xy");
    EXPECT_EQ(t.FieldByName("CORLKDATE"), "");  // never set
    EXPECT_THROW(t.SetFieldText("COR_NONE", "x"), tav::Error);
    EXPECT_THROW(t.FieldByName("COR_NONE"), tav::Error);
}

TEST(TRxMemoryData, RowsKeepTheirOrderAndTheLastPostedIsCurrent) {
    auto t = Table();
    t.Open();
    for (const char* n : {"one", "two", "three"}) {
        t.Append();
        t.SetFieldText("COR_NAME", n);
        t.Post();
    }
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(t.FieldByName("COR_NAME"), "three");
    t.First();
    std::vector<std::string> seen;
    for (; !t.Eof(); t.Next()) seen.push_back(t.FieldByName("COR_NAME"));
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "three"}));
    t.MoveTo(1);
    EXPECT_EQ(t.FieldByName("COR_NAME"), "two");
}

TEST(TRxMemoryData, EmptyKeepsItOpenAndReopeningAClosedTableGivesAnEmptyOne) {
    auto t = Table();
    t.Open();
    t.Append();
    t.Post();
    t.Open();  // already open: rows stay
    EXPECT_EQ(t.RecordCount(), 1);
    t.EmptyTable();
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.RecordCount(), 0);
    t.Append();
    t.Post();
    t.Close();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
}

}  // namespace
