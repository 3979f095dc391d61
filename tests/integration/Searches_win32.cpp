// The two searches end to end as a Windows host runs them: the DLL copied into a deployment
// folder with its TavCfg.ini and the taxes register's RBR.DBF, loaded with LoadLibrary, COM
// initialised on the calling thread, the population register server registered with regsvr32,
// and the real results window driven by posted key messages.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "integration/HostLibrary.h"
#include "lbd/PopRegTestServer.h"
#include "platform/com/Com.h"
#include "platform/os/Cp1251Literal.h"
#include "integration/SampleRegisters.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"
#include "support/Win32Driver.h"
#include "tools/common/DbfTables.h"

using namespace tav::literals;
using namespace tav::api;
using tavtest::win32::ChildWindows;
using tavtest::win32::MessageBoxWatcher;
using tavtest::win32::ThreadWindows;
using tavtest::win32::TimerScript;
using tavtest::win32::Utf16;
using tavtest::win32::WindowText;

namespace tavtest {
namespace {

const wchar_t* const ResultsClass = L"TavSearchCorresp.TfrmRes";



std::wstring Wide1251(std::string_view cp1251) {
    if (cp1251.empty()) return {};
    const int n = MultiByteToWideChar(1251, 0, cp1251.data(), static_cast<int>(cp1251.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(1251, 0, cp1251.data(), static_cast<int>(cp1251.size()), out.data(), n);
    return out;
}

// What the results window showed while it was up.
struct Shown {
    bool found = false;
    std::wstring caption;
    std::vector<std::vector<std::wstring>> rows;  // every cell, in the grid's column order
    int currentRow = -1;
};

HWND Grid(HWND results) {
    auto grids = ChildWindows(results, WC_LISTVIEWW);
    return grids.empty() ? nullptr : grids.front();
}

void Read(HWND results, Shown& shown) {
    shown.found = true;
    shown.caption = WindowText(results);
    HWND grid = Grid(results);
    if (grid == nullptr) return;
    HWND header = reinterpret_cast<HWND>(SendMessageW(grid, LVM_GETHEADER, 0, 0));
    const int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    const int rows = tavtest::win32::GridRows(grid);
    for (int r = 0; r < rows; ++r) {
        std::vector<std::wstring> row;
        for (int c = 0; c < columns; ++c) row.push_back(tavtest::win32::GridCell(grid, r, c));
        shown.rows.push_back(std::move(row));
    }
    shown.currentRow =
        static_cast<int>(SendMessageW(grid, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

enum class Answer { Enter, Close };

// Reads the results window once it is up and answers it; a window that stays up after the
// answer, or never shows, ends the script's grace time and is closed, so no test hangs.
class Driver {
public:
    Driver(Shown& shown, Answer answer)
        : shown_(shown),
          answer_(answer),
          script_({[this] { Step(); }, [this] { Step(); }, [this] { Step(); }}, [] {
              for (HWND w : ThreadWindows(ResultsClass)) PostMessageW(w, WM_CLOSE, 0, 0);
          }) {}
    bool fellBack() const { return script_.fellBack(); }

private:
    // A window not yet up at one tick is read at a later one.
    void Step() {
        if (done_) return;
        auto found = ThreadWindows(ResultsClass);
        if (found.empty()) return;
        done_ = true;
        Read(found.front(), shown_);
        if (answer_ == Answer::Enter)
            PostMessageW(Grid(found.front()), WM_KEYDOWN, VK_RETURN, 1);
        else
            PostMessageW(found.front(), WM_CLOSE, 0, 0);
    }

    Shown& shown_;
    Answer answer_;
    bool done_ = false;
    TimerScript script_;
};

class Searches : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(com_.Initialized());
        dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\n");
        dir_.Write("RBR.DBF", SampleTaxesRegister());
        popreg_ = std::make_unique<PopRegServer>();
        popreg_->WriteData(PeopleUtf8);
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }
    void TearDown() override {
        if (lib_) lib_->deinit();
        lib_.reset();
        popreg_.reset();
        EXPECT_TRUE(boxes_.seen().empty());
    }

    tav::com::ComApartment com_;  // the host's duty, not the library's
    TempDir dir_;
    std::unique_ptr<PopRegServer> popreg_;
    std::unique_ptr<HostLibrary> lib_;
    MessageBoxWatcher boxes_;
};

TEST_F(Searches, DirectEmptySourcesAskNothingAndTouchNothing) {
    GuardedBuffers b;
    EXPECT_EQ(lib_->Search("", Person, b), 0);
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f)) << f;
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, DirectSkipsCharactersThatNameNoSource) {
    for (const char* sources : {"0,6789 4", ",4", "94"}) {
        GuardedBuffers b;
        EXPECT_EQ(lib_->Search(sources, Company, b), 1) << sources;
        EXPECT_EQ(b.text(COR_NAME), std::string(u8"Тракия ООД"_cp)) << sources;
        EXPECT_EQ(b.text(COR_PCODE), "4000") << sources;
        EXPECT_TRUE(b.guardsIntact()) << sources;
    }
}

TEST_F(Searches, DirectHitOfTheTaxesRegisterLeavesTheCardBuffersAlone) {
    GuardedBuffers b;
    ASSERT_EQ(lib_->Search("4", Company, b), 1);
    EXPECT_EQ(b.text(COR_CITY), std::string(u8"Пловдив"_cp));
    EXPECT_EQ(b.text(COR_ADDR), std::string(u8"ул. Марица 12"_cp));
    EXPECT_EQ(b.text(COR_PHONE), "032 600 100");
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
    EXPECT_EQ(registerFirst.text(CORLKDATE), "01.06.2015");
    GuardedBuffers taxesFirst;
    ASSERT_EQ(lib_->Search("42", Person, taxesFirst), 1);
    EXPECT_EQ(taxesFirst.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
    EXPECT_EQ(taxesFirst.text(COR_PHONE), "02 980 11 22");
    EXPECT_TRUE(taxesFirst.untouched(CORLKDATE));  // the register was not asked
    EXPECT_TRUE(taxesFirst.untouched(CORLKOBL));
}

TEST_F(Searches, DirectHitOfTheRegisterOverwritesFiveBuffersWithEmptyTexts) {
    GuardedBuffers b;
    ASSERT_EQ(lib_->Search("2", Person, b), 1);
    for (auto f : {COR_PHONE, COR_MOBPHONE, COR_EMAIL, COR_MOLNAME, COR_PCODE}) EXPECT_EQ(b.text(f), "") << f;
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Георгиева Петрова"_cp));
    EXPECT_EQ(b.text(COR_ADDR), std::string(u8"бул. Витоша № 5 aп. 12"_cp));
    EXPECT_EQ(b.text(CORLKDATE), "01.06.2015");
    EXPECT_EQ(b.text(CORLKOBL), std::string(u8"МВР София"_cp));
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, DirectNotFoundAnywhereTouchesNothing) {
    GuardedBuffers b;
    EXPECT_EQ(lib_->Search("2424", "0000000000", b), 0);
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f)) << f;
    EXPECT_TRUE(b.guardsIntact());
}

// No Windows database client here: without their sections the databases answer false quietly,
// and the walk goes on.
TEST_F(Searches, DatabaseSourcesWithoutTheirSectionsAnswerFalseQuietly) {
    for (const char* sources : {"1", "3", "5", "135"}) {
        GuardedBuffers b;
        EXPECT_EQ(lib_->Search(sources, Company, b), 0) << sources;
        for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f)) << sources << " " << f;
    }
    GuardedBuffers after;
    ASSERT_EQ(lib_->Search("1354", Company, after), 1);
    EXPECT_EQ(after.text(COR_NAME), std::string(u8"Тракия ООД"_cp));
}

TEST_F(Searches, ChooseListsOneRowPerSourceInOrderAndEnterTakesTheLast) {
    Shown shown;
    GuardedBuffers b;
    {
        Driver driver(shown, Answer::Enter);
        ASSERT_EQ(lib_->Choose("24", Person, b), 1);
        EXPECT_FALSE(driver.fellBack());
    }
    ASSERT_TRUE(shown.found);
    ASSERT_EQ(shown.rows.size(), 2u);
    ASSERT_GT(shown.rows[0].size(), static_cast<std::size_t>(CardDateColumn));
    EXPECT_EQ(shown.rows[0].front(), Utf16(u8"Мария Георгиева Петрова"));
    EXPECT_EQ(shown.rows[0].back(), Wide1251(SourceLabel(2)));
    EXPECT_EQ(shown.rows[0][CardDateColumn], L"01.06.2015");
    EXPECT_EQ(shown.rows[0][CardRegionColumn], Utf16(u8"МВР София"));
    EXPECT_EQ(shown.rows[1].front(), Utf16(u8"Мария Петрова"));
    EXPECT_EQ(shown.rows[1].back(), Wide1251(SourceLabel(4)));
    EXPECT_EQ(shown.rows[1][CardDateColumn], L"");
    EXPECT_EQ(shown.rows[1][CardRegionColumn], L"");
    EXPECT_EQ(shown.currentRow, 1);
    // The taxes row was chosen: its card columns were never set, and overwrite the register's.
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
    EXPECT_EQ(b.text(COR_PHONE), "02 980 11 22");
    EXPECT_EQ(b.text(CORLKDATE), "");
    EXPECT_EQ(b.text(CORLKOBL), "");
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, ChooseAsksADigitTwiceAndShowsTheHitTwice) {
    Shown shown;
    GuardedBuffers b;
    {
        Driver driver(shown, Answer::Enter);
        ASSERT_EQ(lib_->Choose("44", Company, b), 1);
        EXPECT_FALSE(driver.fellBack());
    }
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_EQ(shown.rows[0], shown.rows[1]);
    EXPECT_EQ(shown.rows[0].front(), Utf16(u8"Тракия ООД"));
    EXPECT_EQ(shown.currentRow, 1);
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Тракия ООД"_cp));
}

TEST_F(Searches, CancelAfterARegisterHitAnswersFalseWithTheRegisterRecordInTheBuffers) {
    Shown shown;
    GuardedBuffers b;
    {
        Driver driver(shown, Answer::Close);
        EXPECT_EQ(lib_->Choose("2", Person, b), 0);
        EXPECT_FALSE(driver.fellBack());
    }
    EXPECT_EQ(shown.rows.size(), 1u);
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Георгиева Петрова"_cp));
    EXPECT_EQ(b.text(COR_PHONE), "");
    EXPECT_EQ(b.text(CORLKDATE), "01.06.2015");
    EXPECT_EQ(b.text(CORLKOBL), std::string(u8"МВР София"_cp));
    EXPECT_TRUE(b.guardsIntact());
}

TEST_F(Searches, CaptionShowsTheNumberExactlyAsPassed) {
    for (const char* id : {Person, "  8001015555 ", ""}) {
        Shown shown;
        GuardedBuffers b;
        {
            Driver driver(shown, Answer::Close);
            EXPECT_EQ(lib_->Choose("9", id, b), 0) << '"' << id << '"';
            EXPECT_FALSE(driver.fellBack());
        }
        ASSERT_TRUE(shown.found);
        EXPECT_EQ(shown.caption, Utf16(u8"Намерени обекти съдържащи ЕГН/EИК ") + Wide1251(id)) << '"' << id << '"';
        EXPECT_TRUE(shown.rows.empty());
    }
}

TEST_F(Searches, ChooseWithOnlyTheTradeApplicationListsNothing) {
    Shown shown;
    GuardedBuffers b;
    {
        Driver driver(shown, Answer::Enter);
        EXPECT_EQ(lib_->Choose("5", Company, b), 0);
        EXPECT_FALSE(driver.fellBack());
    }
    ASSERT_TRUE(shown.found);
    EXPECT_TRUE(shown.rows.empty());
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f)) << f;
}

}  // namespace
}  // namespace tavtest
