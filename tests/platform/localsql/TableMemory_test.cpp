// The remembered key index of a table, on real files: what a query reads with it, that every
// kind of change of the file is seen, and that its answers are those of a fresh scan.
#include "platform/localsql/TableMemory.h"

#include <chrono>
#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "platform/localsql/KeyIndex.h"
#include "platform/localsql/TQuery.h"
#include "support/TestSupport.h"
#include "tools/common/DbfTables.h"

using namespace tav::localsql;
namespace dbf = tavtools::dbf;
namespace fs = std::filesystem;

namespace {

dbf::Layout Keys() {
    dbf::Layout l;
    l.fields = {{"EKP", 'C', 13}, {"EGNP", 'C', 10}, {"PRF", 'C', 200}};
    return l;
}

std::string Ekp(int i) { return std::to_string(100000000 + i); }
std::string Egnp(int i) { return std::to_string(7000000000LL + i); }

// Rows 0..n-1; every tenth is deleted, and row 7's taxpayer number comes again in row n-3.
std::vector<dbf::Row> Rows(int n) {
    std::vector<dbf::Row> rows;
    for (int i = 0; i < n; ++i) rows.push_back({{i == n - 3 ? Ekp(7) : Ekp(i), Egnp(i), "P" + std::to_string(i)}, i % 10 == 4});
    return rows;
}

// A modification time long enough ago that the table may be remembered.
void Age(const fs::path& p, std::chrono::seconds ago = std::chrono::hours(1)) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - ago);
}

struct Answer {
    bool found;
    std::string prf;
    std::uint64_t bytes;  // read from table files by the statement
    bool operator==(const Answer& o) const { return found == o.found && prf == o.prf; }
};
std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << (a.found ? "found " + a.prf : std::string("not found")) << ", " << a.bytes << " bytes read";
}

class TableMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Forget();
        Write(dbf::Table(Keys(), Rows(RowCount)));
    }
    void TearDown() override { Forget(); }
    static void Forget() {
        auto lock = TableMemory::Instance().Lock();
        TableMemory::Instance().Forget();
    }
    void Write(const std::string& bytes) {
        table = dir.Write("RBR.DBF", bytes);
        Age(table);
    }
    // The first row of select PRF from RBR where COLUMN = "value".
    Answer Query(const std::string& column, const std::string& value, bool remember = true) {
        TQuery q;
        q.DatabaseName = dir.dirWithSeparator();
        if (remember) q.KeyColumns = {"EKP", "EGNP"};
        q.SQL.SetText("select PRF from RBR where " + column + " = \"" + value + "\"");
        const std::uint64_t before = TableBytesRead();
        q.Open();
        return {!q.IsEmpty(), q.IsEmpty() ? "" : q.FieldText(0), TableBytesRead() - before};
    }
    // The same, by a scan that remembers nothing.
    Answer Fresh(const std::string& column, const std::string& value) { return Query(column, value, false); }
    // Every row of the statement, through Next.
    std::vector<std::string> All(const std::string& column, const std::string& value, bool remember = true) {
        TQuery q;
        q.DatabaseName = dir.dirWithSeparator();
        if (remember) q.KeyColumns = {"EKP", "EGNP"};
        q.SQL.SetText("select PRF from RBR where " + column + " = \"" + value + "\"");
        q.Open();
        std::vector<std::string> rows;
        for (; !q.IsEmpty() && !q.Eof(); q.Next()) rows.push_back(q.FieldText(0));
        return rows;
    }
    // Two searches of numbers found nowhere: the first notes, the second indexes the whole table.
    void Remember() {
        ASSERT_FALSE(Query("EKP", "999").found);
        ASSERT_FALSE(Query("EKP", "998").found);
    }

    static constexpr int RowCount = 9000;  // two blocks of 1 MiB
    tavtest::TempDir dir;
    fs::path table;
    const std::uint64_t recordLength = dbf::RecordLength(Keys());
    const std::uint64_t headerLength = dbf::HeaderLength(Keys());
    // What a statement reads to open the table and prove it unchanged: the header, twice over
    // for its first 32 bytes.
    const std::uint64_t openBytes = headerLength + 32;
};

TEST_F(TableMemoryTest, AMissReadsTheTableOnceAndThenOnlyTheHeader) {
    const std::uint64_t size = fs::file_size(table);
    const Answer first = Query("EKP", "999");
    EXPECT_FALSE(first.found);
    EXPECT_EQ(first.bytes, openBytes + RowCount * recordLength);  // every record, once
    EXPECT_EQ(size, headerLength + RowCount * recordLength + 1);
    // The other key column was remembered by the same read.
    EXPECT_EQ(Query("EGNP", "999").bytes, openBytes);
    EXPECT_EQ(Query("EKP", "999").bytes, openBytes);
    EXPECT_GT(TableMemory::Instance().Bytes(), 0u);
    // Another number on the same state builds the index, in one read again; then only the header.
    EXPECT_EQ(Query("EKP", "998").bytes, openBytes + RowCount * recordLength);
    EXPECT_EQ(Query("EGNP", "998").bytes, openBytes);
    EXPECT_EQ(Query("EKP", "997").bytes, openBytes);
}

TEST_F(TableMemoryTest, AHitReadsOnlyTheRecordItDeliversInFileOrder) {
    Remember();
    const std::vector<std::tuple<std::string, std::string, Answer>> cases = {
        {"EKP", Ekp(4500), {true, "P4500", 0}},
        {"EKP", Ekp(7), {true, "P7", 0}},                // the first of two in file order
        {"EGNP", Egnp(8998), {true, "P8998", 0}},
        {"EKP", Ekp(14), {false, "", 0}},               // deleted
        {"EKP", Ekp(4500) + "  ", {true, "P4500", 0}},  // trailing blanks do not count
        {"EKP", Ekp(4500).substr(0, 8), {false, "", 0}},
        {"EKP", "", {false, "", 0}},
    };
    for (const auto& [column, value, expected] : cases) {
        SCOPED_TRACE(column + " = " + value);
        const Answer a = Query(column, value);
        EXPECT_EQ(a, expected);
        EXPECT_EQ(a, Fresh(column, value));
        EXPECT_EQ(a.bytes, openBytes + (a.found ? recordLength : 0));
    }
}

TEST_F(TableMemoryTest, AScanThatStopsAtItsMatchIsContinuedByTheNextOne) {
    const std::uint64_t size = fs::file_size(table);
    Query("EKP", "999");  // the first statement on the table notes; the next ones index
    const Answer early = Query("EKP", Ekp(100));
    EXPECT_EQ(early.prf, "P100");
    EXPECT_LE(early.bytes, openBytes + DbfReader::BlockSize);  // one block
    const Answer later = Query("EGNP", Egnp(8000));
    EXPECT_EQ(later.prf, "P8000");
    // From the record after the first match on: what was read is not read again.
    EXPECT_LE(later.bytes, openBytes + (8001 - 101) * recordLength + DbfReader::BlockSize);
    EXPECT_LT(later.bytes, size - 100 * recordLength);
    EXPECT_EQ(Query("EKP", Ekp(100)).bytes, openBytes + recordLength);
    // A miss reads only the records after the last one seen.
    EXPECT_EQ(Query("EKP", "999").bytes, openBytes + (RowCount - 8001) * recordLength);
    EXPECT_EQ(Query("EKP", "999").bytes, openBytes);
}

// Writes bytes at offset of the file as it is, keeping everything else.
void Patch(const fs::path& p, std::uint64_t offset, const std::string& bytes) {
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Le32(std::uint32_t v) {
    std::string s(4, '\0');
    dbf::PutLe(s, 0, v, 4);
    return s;
}

TEST_F(TableMemoryTest, EveryKindOfChangeIsSeenAndAnsweredAsAFreshScan) {
    const dbf::Layout l = Keys();
    const std::string fresh = "555555555";
    const std::string v1 = dbf::Table(l, Rows(RowCount));
    const std::uint64_t end = headerLength + RowCount * recordLength;  // where the end marker lies
    const std::string added = dbf::Record(l, {fresh, "", "added"});
    std::string renamed = v1;
    renamed.replace(headerLength + 50 * recordLength + 1, fresh.size(), fresh);
    ASSERT_EQ(renamed.size(), v1.size());
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string probe;  // a number whose answer the change alters, or not
        Answer expected;
    };
    const std::vector<Case> cases = {
        {"replaced by rename, same size and times",
         [&] {
             const fs::path next = dir.Write("RBR.NEW", renamed);
             fs::last_write_time(next, fs::last_write_time(table));
             fs::rename(next, table);
         },
         fresh, {true, "P50", 0}},
        {"appended, the header's count updated",
         [&] {
             Patch(table, end, added + "\x1A");
             Patch(table, 4, Le32(RowCount + 1));
         },
         fresh, {true, "added", 0}},
        {"appended behind the header's count", [&] { Patch(table, end, added + "\x1A"); }, fresh, {false, "", 0}},
        {"truncated by its last record",
         [&] {
             fs::resize_file(table, end - recordLength + 1);
             Patch(table, end - recordLength, "\x1A");
             Patch(table, 4, Le32(RowCount - 1));
         },
         Ekp(RowCount - 1), {false, "", 0}},
        {"changed in place, same size",
         [&] { Patch(table, headerLength + 50 * recordLength + 1, fresh); }, fresh, {true, "P50", 0}},
        {"a header that counts one record fewer", [&] { Patch(table, 4, Le32(RowCount - 1)); }, Ekp(RowCount - 1),
         {false, "", 0}},
    };
    for (bool indexed : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (indexed ? ", indexed" : ", noted"));
        Write(v1);
        // Remembered, the probe's answer with it: in the note of the first statement, or indexed whole.
        if (indexed) Remember();
        const Answer before = Query("EKP", c.probe);
        // Records behind the header's count stay unread: that change alters no answer.
        if (c.probe != fresh || c.expected.found) ASSERT_NE(before, c.expected);
        const auto written = fs::last_write_time(table);
        c.change();
        // Its modification time as it was, so that only the rest can give the change away.
        fs::last_write_time(table, written);
        for (const std::string& number : {c.probe, Ekp(50), Ekp(RowCount - 1), std::string("999")}) {
            SCOPED_TRACE(number);
            const Answer a = Query("EKP", number);
            EXPECT_EQ(a, Fresh("EKP", number));
        }
        EXPECT_EQ(Query("EKP", c.probe), c.expected);
    }
}

TEST_F(TableMemoryTest, ATableWrittenJustNowIsNotRemembered) {
    table = dir.Write("RBR.DBF", dbf::Table(Keys(), Rows(RowCount)));
    const std::uint64_t whole = openBytes + RowCount * recordLength;
    // Another write within the same tick of the modification time would not show.
    EXPECT_EQ(Query("EKP", "999").bytes, whole);
    EXPECT_EQ(Query("EKP", "999").bytes, whole);
    EXPECT_EQ(TableMemory::Instance().Bytes(), 0u);
    Age(table);
    Query("EKP", "999");
    EXPECT_EQ(Query("EKP", "999").bytes, openBytes);
}

TEST_F(TableMemoryTest, AHitIsCheckedOnTheRecordItReads) {
    // Two numbers whose hashes fall into one bucket with one tag in a table of a few records.
    std::map<std::uint64_t, std::string> seen;
    std::string a, b;
    for (int i = 0; b.empty(); ++i) {
        std::string v = std::to_string(500000000 + i);
        std::string padded = v + std::string(13 - v.size(), ' ');
        const std::uint64_t h = KeyHash(reinterpret_cast<const unsigned char*>(padded.data()), padded.size());
        const std::uint64_t key = (h & 0xFF) | ((h >> 48) << 8);
        auto [it, fresh] = seen.emplace(key, v);
        if (!fresh) std::tie(a, b) = std::pair(it->second, v);
    }
    std::vector<dbf::Row> rows;
    for (int i = 0; i < 6; ++i) rows.push_back({{i == 0 ? a : Ekp(i), Egnp(i), "P" + std::to_string(i)}});
    Write(dbf::Table(Keys(), rows));
    Remember();
    // The record a's number lies in is read and found not to hold b's.
    EXPECT_EQ(Query("EKP", b), (Answer{false, "", 0}));
    EXPECT_EQ(Query("EKP", b).bytes, openBytes + recordLength);
    rows[5].values[0] = b;
    Write(dbf::Table(Keys(), rows));
    Remember();
    const Answer hit = Query("EKP", b);
    EXPECT_EQ(hit, (Answer{true, "P5", 0}));
    EXPECT_EQ(hit.bytes, openBytes + 2 * recordLength);
}

TEST_F(TableMemoryTest, QueriesFromSeveralThreadsShareTheMemory) {
    std::vector<std::pair<std::string, Answer>> expected;
    for (int i = 0; i < RowCount; i += 97) expected.push_back({Ekp(i), Fresh("EKP", Ekp(i))});
    expected.push_back({"999", {false, "", 0}});
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const auto& [number, answer] = expected[(i * 7 + static_cast<std::size_t>(t) * 13) % expected.size()];
                if (!(Query("EKP", number) == answer)) ++wrong;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A search as the taxes register runs it: the taxpayer's number, then, when that finds nothing,
// the representative's. Bytes read by both statements together.
struct SearchAnswer {
    Answer answer;
    std::uint64_t bytes;
};

TEST_F(TableMemoryTest, TheFirstSearchOnAStateScansAsBeforeAndTheSecondBuildsTheIndex) {
    auto search = [&](const std::string& number) {
        Answer a = Query("EKP", number);
        std::uint64_t bytes = a.bytes;
        if (!a.found) {
            a = Query("EGNP", number);
            bytes += a.bytes;
        }
        return SearchAnswer{a, bytes};
    };
    const std::uint64_t whole = RowCount * recordLength;
    const std::uint64_t firstBlock = DbfReader::BlockSize / recordLength * recordLength;
    const std::size_t noIndex = 4096;  // a note and the header, no index
    struct Step {
        std::string number;
        Answer expected;
        std::uint64_t bytes;
        bool indexed;  // afterwards
    };
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"a miss first: its second statement from the note, the file read once",
         {{"999", {false, "", 0}, 2 * openBytes + whole, false},
          {"999", {false, "", 0}, 2 * openBytes, false},  // the same number: the note again
          {"998", {false, "", 0}, 2 * openBytes + whole, true},
          {Ekp(4500), {true, "P4500", 0}, openBytes + recordLength, true},
          {"997", {false, "", 0}, 2 * openBytes, true}}},
        {"a taxpayer in the middle first: read up to its block, then the next search indexes as far",
         {{Ekp(4500), {true, "P4500", 0}, openBytes + firstBlock, false},
          {Ekp(4600), {true, "P4600", 0}, openBytes + firstBlock, true},
          {Ekp(4500), {true, "P4500", 0}, openBytes + recordLength, true},
          {Ekp(4600), {true, "P4600", 0}, openBytes + recordLength, true}}},
        {"a representative only first: the taxpayer statement's read finds it",
         {{Egnp(8998), {true, "P8998", 0}, 2 * openBytes + whole + recordLength, false},
          {Egnp(8997), {true, "P8997", 0}, 2 * openBytes + whole + recordLength, true},
          {Egnp(8998), {true, "P8998", 0}, 2 * openBytes + recordLength, true}}},
    };
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        Forget();
        Write(dbf::Table(Keys(), Rows(RowCount)));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.number);
            const SearchAnswer s = search(step.number);
            EXPECT_EQ(s.answer, step.expected);
            EXPECT_EQ(s.bytes, step.bytes);
            if (step.indexed)
                EXPECT_GT(TableMemory::Instance().Bytes(), RowCount * 6u);
            else
                EXPECT_LT(TableMemory::Instance().Bytes(), noIndex);
        }
    }
}

TEST_F(TableMemoryTest, AChangeBetweenAnyTwoStatementsIsAnsweredAsAFreshScan) {
    // Two searches that find nothing, one that finds a taxpayer, one a representative only.
    const std::vector<std::pair<std::string, std::string>> statements = {
        {"EKP", "999"}, {"EGNP", "999"}, {"EKP", "998"}, {"EGNP", "998"}, {"EKP", Ekp(4500)},
        {"EKP", Egnp(8998)}, {"EGNP", Egnp(8998)}, {"EKP", "997"}, {"EGNP", "997"}};
    const dbf::Layout l = Keys();
    for (std::size_t at = 1; at < statements.size(); ++at) {
        const auto& [changedColumn, changedValue] = statements[at];
        SCOPED_TRACE("changed before " + changedColumn + " = " + changedValue);
        Write(dbf::Table(l, Rows(RowCount)));
        for (std::size_t i = 0; i < statements.size(); ++i) {
            const auto& [column, value] = statements[i];
            SCOPED_TRACE(column + " = " + value);
            if (i == at) {
                // Record 60 takes the number in the compared column, in place, size and time kept.
                const auto written = fs::last_write_time(table);
                const std::uint64_t offset = column == "EKP" ? 1 : 14, width = column == "EKP" ? 13 : 10;
                Patch(table, headerLength + 60 * recordLength + offset, value + std::string(width - value.size(), ' '));
                fs::last_write_time(table, written);
            }
            const Answer a = Query(column, value);
            EXPECT_EQ(a, Fresh(column, value));
            if (i == at) EXPECT_EQ(a, (Answer{true, "P60", 0}));
        }
    }
}

TEST_F(TableMemoryTest, LaterRowsAreThoseOfAScanAfterAFirstRowFromTheNoteOrTheIndex) {
    const std::vector<std::string> both = {"P7", "P" + std::to_string(RowCount - 3)};
    ASSERT_EQ(All("EKP", Ekp(7), false), both);
    // A note: the first statement looked for the number in the other column.
    EXPECT_TRUE(All("EGNP", Ekp(7)).empty());
    EXPECT_EQ(All("EKP", Ekp(7)), both);
    Forget();
    Remember();
    EXPECT_EQ(All("EKP", Ekp(7)), both);
    EXPECT_EQ(All("EGNP", Egnp(7)), std::vector<std::string>{"P7"});
}

TEST(TableMemory, RemembersOnlyWhatIsOldEnoughAndSmallEnough) {
    const std::int64_t now = NowNs();
    const std::int64_t second = 1'000'000'000;
    struct Case {
        const char* name;
        std::int64_t modified;
        std::uint32_t records;
        bool remembered;
    };
    const std::vector<Case> cases = {
        {"an hour old", now - 3600 * second, 1000, true},
        {"at the largest size", now - 3600 * second, MaxRememberedRecords, true},
        {"too large", now - 3600 * second, MaxRememberedRecords + 1, false},
        {"a second old", now - second, 1000, false},
        {"just outside the window", now - RacyWindowNs, 1000, true},
        {"in the future (a file server's clock ahead)", now + 60 * second, 1000, false},
    };
    for (const auto& c : cases) {
        FileStamp s;
        s.modified = c.modified;
        EXPECT_EQ(Rememberable(s, c.records, now), c.remembered) << c.name;
    }
}

TEST(KeyIndex, TakesAtMost16MiBAnd12BytesPerRecordForTwoKeys) {
    for (std::uint32_t records : {0u, 100u, 100000u, 1000000u, MaxRememberedRecords}) {
        KeyIndex index({{1, 13}, {14, 10}}, records);
        EXPECT_LE(index.Bytes(), (16u << 20) + 12ull * records) << records;
    }
}

TEST(KeyIndex, ZeroBytesHashAsTheBlanksTheyPad) {
    const std::string blanks = "123          ", zeros = std::string("123\0\0\0\0\0\0\0\0\0\0", 13);
    auto hash = [](const std::string& s) { return KeyHash(reinterpret_cast<const unsigned char*>(s.data()), s.size()); };
    EXPECT_EQ(hash(blanks), hash(zeros));
    EXPECT_NE(hash(blanks), hash("124          "));
    KeyIndex index({{0, 13}}, 3);
    index.Add(0, reinterpret_cast<const unsigned char*>(zeros.data()));
    index.Add(2, reinterpret_cast<const unsigned char*>(blanks.data()));
    index.CoverTo(3);
    EXPECT_EQ(index.Candidates(0, "123"), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(index.Candidates(0, std::string(14, '1')), std::vector<std::uint32_t>{});
    index.Add(1, reinterpret_cast<const unsigned char*>(blanks.data()));  // behind what is covered: ignored
    EXPECT_EQ(index.Candidates(0, "123"), (std::vector<std::uint32_t>{0, 2}));
}

}  // namespace
