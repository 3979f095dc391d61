// Only the DLL holds this file. The C++ runtime is linked into the DLL, and libstdc++ takes its
// emergency exception pool (about 18 kB) from the heap when the DLL is loaded and never gives it
// back: a host that loads and frees the library again and again would lose it at every load.
// (On Linux the host's shared libstdc++ owns the pool; it is none of the library's.)

namespace __gnu_cxx {
void __freeres() noexcept;  // libstdc++'s own release of the pool, kept for leak checkers
}

namespace {

// Made before every other static object of the DLL, so destroyed after all of them: the pool,
// reached only when the heap is exhausted while an exception is thrown, is no longer needed then.
struct RuntimeRelease {
    ~RuntimeRelease() { __gnu_cxx::__freeres(); }
};

__attribute__((init_priority(101))) RuntimeRelease g_runtimeRelease;

}  // namespace
