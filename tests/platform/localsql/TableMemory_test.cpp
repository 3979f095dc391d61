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
#include "support/TableMemoryClock.h"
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
    static void Forget() { TableMemory::Instance().Forget(); }
    void Write(const std::string& bytes) {
        table = dir.Write("RBR.DBF", bytes);
        Age(table);
    }
    // The first row of select PRF from RBR where COLUMN = "value", by a query of its own or by
    // one that ran the statement before it.
    Answer Query(const std::string& column, const std::string& value, bool remember = true, TQuery* on = nullptr) {
        TQuery own;
        TQuery& q = on != nullptr ? *on : own;
        q.Close();
        q.DatabaseName = dir.dirWithSeparator();
        if (remember) q.KeyColumns = {"EKP", "EGNP"};
        q.SQL.SetText("select PRF from RBR where " + column + " = \"" + value + "\"");
        const std::uint64_t before = TableBytesRead();
        q.Open();
        return {!q.IsEmpty(), q.IsEmpty() ? "" : q.FieldText(0), TableBytesRead() - before};
    }
    // A search as the taxes register runs it, on one query: the taxpayer's number, then, when that
    // finds nothing, the representative's. Bytes read by both statements together.
    Answer Search(const std::string& number) {
        TQuery q;
        Answer a = Query("EKP", number, true, &q);
        if (a.found) return a;
        const Answer second = Query("EGNP", number, true, &q);
        return {second.found, second.prf, a.bytes + second.bytes};
    }
    // The same, by a scan that remembers nothing.
    Answer Fresh(const std::string& column, const std::string& value) { return Query(column, value, false); }
    // Every row of the statement, through Next.
    std::vector<std::string> All(const std::string& column, const std::string& value, bool remember = true,
                                 TQuery* on = nullptr) {
        TQuery own;
        TQuery& q = on != nullptr ? *on : own;
        q.Close();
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
    tavtest::TableMemoryClock clock;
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
    const std::uint64_t whole = RowCount * recordLength;
    EXPECT_EQ(size, headerLength + whole + 1);
    // The representative's statement is answered from what the taxpayer's read saw.
    const Answer first = Search("999");
    EXPECT_FALSE(first.found);
    EXPECT_EQ(first.bytes, 2 * openBytes + whole);
    EXPECT_EQ(Search("999").bytes, 2 * openBytes + whole);  // the state seen before: indexed in one read
    EXPECT_GT(TableMemory::Instance().Bytes(), RowCount * 6u);
    EXPECT_EQ(Search("999").bytes, 2 * openBytes);
    EXPECT_EQ(Search("998").bytes, 2 * openBytes);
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
        if (c.probe != fresh || c.expected.found) {
            ASSERT_NE(before, c.expected);
        }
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

// When the file's status last changed, as its handle tells.
std::int64_t ChangedAt(const fs::path& p) { return OpenTableFile(p.string())->Stamp().value_or(FileStamp{}).changed; }

TEST_F(TableMemoryTest, ATableWrittenJustNowIsReadOncePerSearchAndNotRemembered) {
    table = dir.Write("RBR.DBF", dbf::Table(Keys(), Rows(RowCount)));
    // A second after it was written, however long the test takes.
    tavtest::TableMemoryClock justAfter(ChangedAt(table) + 1'000'000'000);
    const std::uint64_t once = 2 * openBytes + RowCount * recordLength;
    // Another write within the same tick of its times would not show; within one search the
    // first statement's note serves the second, as a second read would.
    EXPECT_EQ(Search("999").bytes, once);
    EXPECT_EQ(Search("999").bytes, once);
    EXPECT_EQ(Search(Egnp(8998)), (Answer{true, "P8998", 0}));
    EXPECT_EQ(Search(Egnp(8998)).bytes, once + recordLength);
    EXPECT_EQ(TableMemory::Instance().Bytes(), 0u);
    // A modification time set back does not make it old: its status change is still now.
    Age(table);
    tavtest::TableMemoryClock::Set(ChangedAt(table) + 1'000'000'000);
    EXPECT_EQ(Search("999").bytes, once);
    EXPECT_EQ(Search("999").bytes, once);
    EXPECT_EQ(TableMemory::Instance().Bytes(), 0u);
}

// A real file as a file system whose times are whole seconds shows it, its status change pinned
// to one second: two writes in that second, the second with the modification time put back,
// leave the stamp as it was.
class WholeSecondFile final : public ByteSource {
public:
    WholeSecondFile(const fs::path& path, std::int64_t changedSecond) : file_(OpenTableFile(path.string())) {
        stamp_ = file_->Stamp().value_or(FileStamp{});
        stamp_.modified -= stamp_.modified % Second;
        stamp_.changed = changedSecond * Second;
    }
    std::uint64_t Size() const override { return file_->Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override { return file_->ReadAt(offset, buffer, n); }
    std::optional<FileStamp> Stamp() const override { return stamp_; }
    static constexpr std::int64_t Second = 1'000'000'000;

private:
    std::unique_ptr<ByteSource> file_;
    FileStamp stamp_;
};

TEST_F(TableMemoryTest, ARecordRewrittenInTheSameWholeSecondWithItsTimePutBackIsSeen) {
    const std::int64_t second = NowNs() / WholeSecondFile::Second;
    tavtest::TableMemoryClock pinned(second * WholeSecondFile::Second + WholeSecondFile::Second / 2);
    const std::vector<std::string> keys = {"EKP", "EGNP"};
    const std::string number = "555555555";
    // What the memory answers for the number, on the file as it is now.
    auto find = [&] {
        DbfReader reader(std::make_unique<WholeSecondFile>(table, second), table.string());
        std::optional<TableNote> note;
        return TableMemory::Instance().FindFirst(reader, {keys, 0, number}, note);
    };
    const auto rewrite = [&](const std::string& value) {
        const auto written = fs::last_write_time(table);
        Patch(table, headerLength + 50 * recordLength + 1, value);
        fs::last_write_time(table, written);
    };
    EXPECT_FALSE(find());
    EXPECT_FALSE(find());
    EXPECT_EQ(TableMemory::Instance().Bytes(), 0u);
    rewrite(number);
    EXPECT_TRUE(find());
    // Once the second of its last change lies far enough back, the table is remembered; a write
    // after that falls into a later second.
    tavtest::TableMemoryClock::Set((second + 4) * WholeSecondFile::Second);
    EXPECT_TRUE(find());
    EXPECT_TRUE(find());
    EXPECT_GT(TableMemory::Instance().Bytes(), RowCount * 6u);
    const std::uint64_t before = TableBytesRead();
    EXPECT_TRUE(find());
    EXPECT_EQ(TableBytesRead() - before, openBytes + recordLength);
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

TEST_F(TableMemoryTest, TheFirstSearchOnAStateScansAndTheSecondBuildsTheWholeIndex) {
    const std::uint64_t whole = RowCount * recordLength;
    const std::uint64_t firstBlock = DbfReader::BlockSize / recordLength * recordLength;
    const std::size_t noIndex = 4096;  // the state and the header, no index
    struct Step {
        std::string number;
        Answer expected;
        std::uint64_t bytes;
        bool indexed;  // afterwards
    };
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"a miss first: its second statement from the note, the file read once",
         {{"999", {false, "", 0}, 2 * openBytes + whole, false},
          {"998", {false, "", 0}, 2 * openBytes + whole, true},
          {Ekp(4500), {true, "P4500", 0}, openBytes + recordLength, true},
          {"997", {false, "", 0}, 2 * openBytes, true}}},
        {"a taxpayer in the middle first: read up to its block, then the next search indexes the whole",
         {{Ekp(4500), {true, "P4500", 0}, openBytes + firstBlock, false},
          {Ekp(4600), {true, "P4600", 0}, openBytes + whole + recordLength, true},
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
            const Answer a = Search(step.number);
            EXPECT_EQ(a, step.expected);
            EXPECT_EQ(a.bytes, step.bytes);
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
        // One query for all, as a search runs its two statements: a note meets the change too.
        TQuery q;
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
            const Answer a = Query(column, value, true, &q);
            EXPECT_EQ(a, Fresh(column, value));
            if (i == at) {
                EXPECT_EQ(a, (Answer{true, "P60", 0}));
            }
        }
    }
}

TEST_F(TableMemoryTest, LaterRowsAreThoseOfAScanAfterAFirstRowFromTheNoteOrTheIndex) {
    const std::vector<std::string> both = {"P7", "P" + std::to_string(RowCount - 3)};
    ASSERT_EQ(All("EKP", Ekp(7), false), both);
    // A note: the first statement looked for the number in the other column.
    TQuery q;
    EXPECT_TRUE(All("EGNP", Ekp(7), true, &q).empty());
    const std::uint64_t before = TableBytesRead();
    EXPECT_EQ(All("EKP", Ekp(7), true, &q), both);
    EXPECT_EQ(TableBytesRead() - before, openBytes + (RowCount - 7) * recordLength);  // from the noted record on
    Forget();
    Remember();
    EXPECT_EQ(All("EKP", Ekp(7)), both);
    EXPECT_EQ(All("EGNP", Egnp(7)), std::vector<std::string>{"P7"});
}

TEST(TableMemory, RemembersOnlyWhatIsOldEnoughAndSmallEnough) {
    // Times as a file system of whole seconds gives them, now half-way through a second.
    const std::int64_t second = 1'000'000'000;
    const std::int64_t at = NowNs() / second * second;
    const std::int64_t now = at + second / 2;
    const std::int64_t hourAgo = at - 3600 * second;
    struct Case {
        const char* name;
        std::int64_t modified;
        std::int64_t changed;  // 0: not known
        std::uint32_t records;
        bool remembered;
    };
    const std::vector<Case> cases = {
        {"an hour old", hourAgo, hourAgo, 1000, true},
        {"an hour old, the change time not known", hourAgo, 0, 1000, true},
        {"at the largest size", hourAgo, hourAgo, MaxRememberedRecords, true},
        {"too large", hourAgo, hourAgo, MaxRememberedRecords + 1, false},
        {"modified in this second", at, at, 1000, false},
        {"modified a second ago", at - second, hourAgo, 1000, false},
        {"just outside the window", now - RacyWindowNs, now - RacyWindowNs, 1000, true},
        {"three whole seconds ago", at - 3 * second, at - 3 * second, 1000, true},
        {"in the future (a file server's clock ahead)", now + 60 * second, hourAgo, 1000, false},
        // A writer that puts the modification time back cannot put back the change time.
        {"its modification time put back, changed in this second", hourAgo, at, 1000, false},
        {"its modification time put back, changed two seconds ago", hourAgo, at - 2 * second, 1000, false},
        {"changed in the future", hourAgo, now + 60 * second, 1000, false},
    };
    for (const auto& c : cases) {
        FileStamp s;
        s.modified = c.modified;
        s.changed = c.changed;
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
    EXPECT_EQ(index.Candidates(0, "123"), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(index.Candidates(0, std::string(14, '1')), std::vector<std::uint32_t>{});
    index.Add(1, reinterpret_cast<const unsigned char*>(blanks.data()));  // out of file order: ignored
    EXPECT_EQ(index.Candidates(0, "123"), (std::vector<std::uint32_t>{0, 2}));
}

}  // namespace
