#pragma once
// The bodies of the fuzz targets, callable without libFuzzer: the fuzz programs and the unit
// suite's replay of the committed seeds (fuzz/corpus, fuzz/regressions) run the same code.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace tav::fuzz {

// A broken invariant. Uncaught it ends a fuzz program like a crash; the replay names the seed.
class InvariantBroken : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

inline void Require(bool holds, const char* what) {
    if (!holds) throw InvariantBroken(what);
}

// Each takes one input as libFuzzer hands it over and answers 0. Inputs the code refuses with
// tav::Error are expected; any other exception escapes.
int Credential(const std::uint8_t* data, std::size_t size);
int Dbf(const std::uint8_t* data, std::size_t size);
int Ini(const std::uint8_t* data, std::size_t size);
int LocalSql(const std::uint8_t* data, std::size_t size);

}  // namespace tav::fuzz

// The libFuzzer entry of a target program; left out of the replay build, which links all four.
#ifdef TAV_FUZZ_REPLAY
#define TAV_FUZZ_ENTRY(body)
#else
#define TAV_FUZZ_ENTRY(body)                                                             \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        return body(data, size);                                                         \
    }
#endif
