#include "record/CorrespondentRecord.h"

#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/os/Cp1251Literal.h"
#include "support/RowSet.h"
#include "support/TestSupport.h"
#include "ui/ufrmRes.h"

using namespace tav::record;
using namespace tav::literals;
using tavtest::GuardedBuffers;
using tavtest::RowSet;

namespace {

RowSet BaseRow(std::string name = "Name") {
    return RowSet({{"COR_NAME", name},
                   {"COR_CITY", std::string(u8"София"_cp)},
                   {"COR_ADDR", "addr"},
                   {"COR_PHONE", "02"},
                   {"COR_MOBPHONE", std::nullopt},
                   {"COR_EMAIL", std::nullopt},
                   {"COR_PASPDATA", " "},
                   {"COR_MOLNAME", "mol"},
                   {"COR_PCODE", "1000"}});
}

TEST(CopyToBuffer, StaysWithinWidthPlusOne) {
    for (std::size_t f = 0; f < BufferCount; ++f) {
        const std::size_t w = CorrespondentFields[f].width;
        const struct {
            std::string text, expected;
        } cases[] = {{"", ""}, {std::string(w - 1, 'a'), std::string(w - 1, 'a')},
                     {std::string(w, 'b'), std::string(w, 'b')}, {std::string(w + 1, 'c'), std::string(w, 'c')},
                     {std::string(w * 3, 'd'), std::string(w, 'd')}};
        for (const auto& c : cases) {
            GuardedBuffers b;
            CopyToBuffer(b[f], c.text, f);
            EXPECT_EQ(b.text(f), c.expected) << CorrespondentFields[f].name << " " << c.text.size();
            EXPECT_TRUE(b.guardsIntact());
        }
    }
}

TEST(CopyRecordToBuffers, WritesTheNineBaseBuffersOnly) {
    GuardedBuffers b;
    RowSet row = BaseRow();
    auto p = b.pointers();
    CopyRecordToBuffers(row, BaseBuffers(p.data(), BaseFieldCount), nullptr, 4, nullptr);
    EXPECT_EQ(b.text(COR_NAME), "Name");
    EXPECT_EQ(b.text(COR_CITY), std::string(u8"София"_cp));
    EXPECT_EQ(b.text(COR_MOBPHONE), "");  // a null reaches its buffer as the zero byte alone
    EXPECT_EQ(b.text(COR_PASPDATA), " ");
    EXPECT_EQ(b.text(COR_PCODE), "1000");
    EXPECT_TRUE(b.untouched(CORLKDATE));
    EXPECT_TRUE(b.untouched(CORLKOBL));
    EXPECT_TRUE(b.guardsIntact());
}

TEST(CopyRecordToBuffers, WithACallbackWritesNoBuffer) {
    GuardedBuffers b;
    RowSet row = BaseRow();
    tav::ui::TfrmRes form;
    form.rxResult.Open();
    auto p = b.pointers();
    CopyRecordToBuffers(row, BaseBuffers(p.data(), BaseFieldCount), &form.rxResult, 4, AppendToResult);
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f));
    ASSERT_EQ(form.rxResult.RecordCount(), 1);
    EXPECT_EQ(form.rxResult.FieldByName("appid"), SourceLabel(4));
}

TEST(CopyRecordToBuffers, MissingColumnRaisesNamingItAndKeepsEarlierWrites) {
    GuardedBuffers b;
    RowSet row({{"COR_NAME", "n"}, {"COR_CITY", "c"}});
    auto p = b.pointers();
    try {
        CopyRecordToBuffers(row, BaseBuffers(p.data(), BaseFieldCount), nullptr, 4, nullptr);
        FAIL();
    } catch (const tav::Error& e) {
        EXPECT_NE(std::string(e.what()).find("COR_ADDR"), std::string::npos);
    }
    EXPECT_EQ(b.text(COR_NAME), "n");
    EXPECT_EQ(b.text(COR_CITY), "c");
    EXPECT_TRUE(b.untouched(COR_ADDR));
}

TEST(AppendToResult, AddsOneRowWithTheLabelAndCutTexts) {
    tav::ui::TfrmRes form;
    auto& table = form.rxResult;
    table.Open();
    RowSet row = BaseRow(std::string(230, 'N'));
    AppendToResult(table, row, 4);
    AppendToResult(table, row, 4);
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.RecNo(), 1);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(table.CellText(r, COR_NAME), std::string(200, 'N'));
        EXPECT_EQ(table.CellText(r, APPID), std::string(u8"Данъци"_cp));
        EXPECT_EQ(table.CellText(r, CORLKDATE), "");
        EXPECT_EQ(table.CellText(r, CORLKOBL), "");
    }
}

TEST(AppendToResult, ColumnTheTableLacksRaises) {
    tav::ui::TfrmRes form;
    form.rxResult.Open();
    RowSet row({{"COR_NAME", "n"}, {"NOT_THERE", "x"}});
    EXPECT_THROW(AppendToResult(form.rxResult, row, 1), tav::Error);
}

TEST(SourceTables, CodesOperatorsAndLabels) {
    EXPECT_EQ(ToSourceCode('1'), 1);
    EXPECT_EQ(ToSourceCode('9'), 9);
    EXPECT_EQ(ToSourceCode(','), 0);
    EXPECT_EQ(ToSourceCode(' '), 0);
    EXPECT_EQ(MatchOperator(1), " starting ");
    EXPECT_EQ(MatchOperator(2), " containing ");
    EXPECT_EQ(MatchOperator(3), " = ");
    EXPECT_THROW(MatchOperator(0), tav::Error);
    EXPECT_THROW(MatchOperator(4), tav::Error);
    for (SourceCode c = 1; c <= 5; ++c) {
        EXPECT_FALSE(SourceLabel(c).empty());
        EXPECT_LE(SourceLabel(c).size(), CorrespondentFields[APPID].width);
    }
    EXPECT_EQ(QuoteNumber("12\"34"), "\"12\"\"34\"");
    EXPECT_EQ(QuoteNumber(""), "\"\"");
}

}  // namespace
