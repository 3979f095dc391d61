// Every committed seed of every fuzz target, run through the body its libFuzzer program runs:
// the starting corpus (fuzz/corpus/<target>) and the inputs that once failed
// (fuzz/regressions/<target>). A crash ends the program; a broken invariant or an exception other
// than the library's own fails the seed by name.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "FuzzTargets.h"

namespace {

namespace fs = std::filesystem;

struct Target {
    const char* name;  // the program is fuzz_<name>
    int (*body)(const std::uint8_t*, std::size_t);
};
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

std::vector<fs::path> Seeds(const char* kind, const char* target) {
    const fs::path dir = fs::path(TAV_FUZZ_SEEDS_DIR) / kind / target;
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryCommittedSeedRunsClean) {
    const Target& t = GetParam();
    for (const char* kind : {"corpus", "regressions"}) {
        const auto seeds = Seeds(kind, t.name);
        EXPECT_FALSE(seeds.empty()) << "no seeds in " << kind << "/" << t.name;
        for (const auto& seed : seeds) {
            const std::string name = std::string(kind) + "/" + t.name + "/" + seed.filename().string();
            const std::string bytes = Bytes(seed);
            // Named before the run, so a crash shows which seed it was.
            std::printf("replaying %s (%zu bytes)\n", name.c_str(), bytes.size());
            std::fflush(stdout);
            try {
                EXPECT_EQ(t.body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0) << name;
            } catch (const tav::fuzz::InvariantBroken& e) {
                ADD_FAILURE() << name << ": " << e.what();
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << ": unexpected " << typeid(e).name() << ": " << e.what();
            } catch (...) {
                ADD_FAILURE() << name << ": an exception of an unknown type";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(Target{"credential", tav::fuzz::Credential}, Target{"dbf", tav::fuzz::Dbf},
                                           Target{"ini", tav::fuzz::Ini}, Target{"localsql", tav::fuzz::LocalSql}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
