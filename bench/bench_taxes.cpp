// The taxes register lookup on registers of 100,000 and a million rows, beside a plain sequential
// read of the same file in the same block size, measured in the same run. Each search is run
// first (the register just changed, so nothing of it is remembered), second (after one search of
// another number on the unchanged register: it builds the key index) and repeated (after two, the
// steady state), with the bytes it read and its peak memory.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/localsql/DbfReader.h"
#include "tools/common/DbfTables.h"
#include "platform/localsql/TableFile.h"
#include "platform/localsql/TableMemory.h"
#include "platform/os/Cp1251Literal.h"
#include "record/CorrespondentRecord.h"
#include "sources/SearchMDT.h"
#include "support/TableMemoryClock.h"

using namespace tav::literals;
namespace dbf = tavtools::dbf;

namespace {

using Clock = std::chrono::steady_clock;

// A Windows-1251 literal as a string; through a plain function, which clang 14 needs (it crashes
// when a literal of the operator template initialises a std::string directly).
std::string Cp(std::string_view s) { return std::string(s); }

std::string Ekp(long i) { return std::to_string(100000000 + i); }
std::string Egnp(long i) { return std::to_string(7000000000L + i); }

// One register per size, written once into a folder that goes when the program ends.
struct Register {
    std::filesystem::path dir;
    std::string table;
    std::string config;
    long rows;

    explicit Register(long n) : rows(n) {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("tav-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        table = (dir / "RBR.DBF").string();
        const dbf::Layout l = dbf::Register();
        std::FILE* f = std::fopen(table.c_str(), "wb");
        if (f == nullptr) throw std::runtime_error("cannot create " + table);
        std::vector<char> buffer(1 << 20);
        std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
        const std::string h = dbf::Header(l, static_cast<std::uint32_t>(n));
        std::fwrite(h.data(), 1, h.size(), f);
        const std::string name = Cp(u8"ЕТ Петър Иванов Стоянов"_cp), city = Cp(u8"Велико Търново"_cp),
                          addr = Cp(u8"ул. Христо Ботев 17, вх. Б, ет. 3"_cp), rep = Cp(u8"Мария Георгиева Петрова"_cp),
                          note = Cp(u8"редовен"_cp);
        for (long i = 0; i < n; ++i) {
            const std::string r = dbf::Record(l, {Ekp(i), Egnp(i), name + " " + std::to_string(i), city, addr,
                                                  "062 " + std::to_string(600000 + i % 100000), rep, "5000", "20240115",
                                                  std::to_string(i % 10000) + ".50", i % 3 ? "T" : "F", note},
                                              i % 50 == 49);
            std::fwrite(r.data(), 1, r.size(), f);
        }
        std::fputc(0x1A, f);
        std::fclose(f);
        config = (dir / "TavCfg.ini").string();
        std::ofstream(config) << "[Common]\r\nDefDBDir=" << dir.string() << "/\r\n";
        Change();
    }
    // A new modification time, long enough ago for the register to be remembered: to the
    // library a changed register, though its bytes (and the page cache) stay as they are. Its
    // status-change time becomes now, which cannot be set back: the memory's clock runs ahead.
    void Change() {
        static int changes = 0;
        std::filesystem::last_write_time(
            table, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1) - std::chrono::seconds(++changes));
    }
    ~Register() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Register& RegisterOf(long rows) {
    static std::map<long, std::unique_ptr<Register>> made;
    auto& r = made[rows];
    if (!r) r = std::make_unique<Register>(rows);
    return *r;
}

// The reference: the same file in the same block size, every byte touched.
double PlainRead(const std::string& path) {
    const auto start = Clock::now();
    auto file = tav::localsql::OpenTableFile(path);
    // Allocated once, so that the reference lends the search no memory it freed.
    static std::vector<std::uint64_t> block(tav::localsql::DbfReader::BlockSize / sizeof(std::uint64_t));
    std::uint64_t sum = 0, offset = 0;
    for (;;) {
        const std::size_t got = file->ReadAt(offset, block.data(), tav::localsql::DbfReader::BlockSize);
        if (got == 0) break;
        for (std::size_t i = 0; i < got / sizeof(std::uint64_t); ++i) sum += block[i];
        offset += got;
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long StatusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// Freed heap memory goes back to the system first, so that what a search allocates shows in the
// peak instead of reusing pages that are resident already.
void ResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

constexpr int PlainReads = 5;

void Forget() { tav::localsql::TableMemory::Instance().Forget(); }

enum class Round { First, Second, Repeated };

void Search(benchmark::State& state, long row, bool onEgnp, bool expectFound, Round round) {
    Register& reg = RegisterOf(state.range(0));
    const std::string number = row < 0 ? "000000000" : (onEgnp ? Egnp(row) : Ekp(row));
    tavtest::TableMemoryClock clock;
    std::vector<std::vector<char>> storage;
    std::array<char*, tav::record::BaseFieldCount> buffers{};
    for (std::size_t f = 0; f < buffers.size(); ++f) {
        storage.emplace_back(tav::record::CorrespondentFields[f].width + 1, '\0');
        buffers[f] = storage.back().data();
    }
    auto searchFor = [&](const std::string& n) {
        return tav::sources::SearchMDT(reg.config, n.c_str(), tav::record::BaseBuffers(buffers.data(), buffers.size()), 3,
                                       nullptr, nullptr);
    };
    auto search = [&] { return searchFor(number); };
    // Numbers found nowhere, searched before: the first search on a state scans and notes, the
    // second builds the whole index.
    const std::string earlier[] = {"000000001", "000000002"};
    PlainRead(reg.table);  // warm cache
    // The reference, in the same run; read once per search would dwarf a repeated search.
    double plain = 0;
    for (int i = 0; i < PlainReads; ++i) plain += PlainRead(reg.table);
    plain /= PlainReads;
    Forget();
    if (round == Round::Repeated) {
        reg.Change();
        for (const auto& n : earlier) searchFor(n);
    }
    double searched = 0, growthKiB = 0, bytes = 0;
    ResetPeak();
    const long before = StatusKiB("VmRSS:");
    for (auto _ : state) {
        // The search meets the change itself and drops what it remembered before it begins anew.
        if (round != Round::Repeated) reg.Change();
        if (round == Round::Second) searchFor(earlier[0]);
        ResetPeak();
        const long base = StatusKiB("VmRSS:");
        const std::uint64_t read = tav::localsql::TableBytesRead();
        const auto start = Clock::now();
        const bool found = search();
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        const long peak = StatusKiB("VmHWM:");
        bytes += static_cast<double>(tav::localsql::TableBytesRead() - read);
        if (found != expectFound) {
            state.SkipWithError("unexpected search result");
            break;
        }
        state.SetIterationTime(t);
        searched += t;
        growthKiB = std::max(growthKiB, static_cast<double>(peak - base));
    }
    const long after = StatusKiB("VmHWM:");
    const double n = static_cast<double>(state.iterations());
    const double file = static_cast<double>(std::filesystem::file_size(reg.table));
    state.counters["plain_read_ms"] = 1000 * plain;
    state.counters["search_ms"] = 1000 * searched / n;
    state.counters["ratio_to_plain_read"] = searched / n / plain;
    state.counters["bytes_read"] = bytes / n;
    state.counters["reads_of_the_file"] = bytes / n / file;
    // Largest rise of the peak during one search, and over the whole run of searches; and what
    // stays remembered of the register after them.
    state.counters["peak_rss_growth_MiB"] = growthKiB / 1024;
    state.counters["peak_rss_growth_run_MiB"] = static_cast<double>(after - before) / 1024;
    state.counters["remembered_MiB"] = static_cast<double>(tav::localsql::TableMemory::Instance().Bytes()) / (1 << 20);
    state.counters["file_MiB"] = file / (1 << 20);
}

long Middle(const benchmark::State& s) { return s.range(0) / 2; }
// Every fiftieth row is deleted; this one is live.
long NearTheEnd(const benchmark::State& s) { return s.range(0) - s.range(0) / 100 + 3; }

void BM_SearchMDT_Miss_First(benchmark::State& s) { Search(s, -1, false, false, Round::First); }
void BM_SearchMDT_Miss_Second(benchmark::State& s) { Search(s, -1, false, false, Round::Second); }
void BM_SearchMDT_Miss_Repeated(benchmark::State& s) { Search(s, -1, false, false, Round::Repeated); }
void BM_SearchMDT_TaxpayerInTheMiddle_First(benchmark::State& s) { Search(s, Middle(s), false, true, Round::First); }
void BM_SearchMDT_TaxpayerInTheMiddle_Second(benchmark::State& s) { Search(s, Middle(s), false, true, Round::Second); }
void BM_SearchMDT_TaxpayerInTheMiddle_Repeated(benchmark::State& s) { Search(s, Middle(s), false, true, Round::Repeated); }
void BM_SearchMDT_RepresentativeOnlyNearTheEnd_First(benchmark::State& s) {
    Search(s, NearTheEnd(s), true, true, Round::First);
}
void BM_SearchMDT_RepresentativeOnlyNearTheEnd_Second(benchmark::State& s) {
    Search(s, NearTheEnd(s), true, true, Round::Second);
}
void BM_SearchMDT_RepresentativeOnlyNearTheEnd_Repeated(benchmark::State& s) {
    Search(s, NearTheEnd(s), true, true, Round::Repeated);
}

void BM_PlainRead(benchmark::State& state) {
    Register& reg = RegisterOf(state.range(0));
    for (auto _ : state) state.SetIterationTime(PlainRead(reg.table));
}

}  // namespace

BENCHMARK(BM_PlainRead)->Arg(1000000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMDT_Miss_First)->Arg(1000000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMDT_Miss_Second)->Arg(1000000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMDT_Miss_Repeated)->Arg(1000000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMDT_TaxpayerInTheMiddle_First)->Arg(1000000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMDT_TaxpayerInTheMiddle_Second)->Arg(1000000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMDT_TaxpayerInTheMiddle_Repeated)->Arg(1000000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMDT_RepresentativeOnlyNearTheEnd_First)->Arg(1000000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMDT_RepresentativeOnlyNearTheEnd_Second)->Arg(1000000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMDT_RepresentativeOnlyNearTheEnd_Repeated)->Arg(1000000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
