// The direct search of sources "13" through the built library, as a host calls it, with the
// database servers behind a slow link (DelayProxy: every packet held half a round trip each way)
// and 1, 3 or 10 databases of 100,000 rows per source; a number found nowhere, one found only in
// the last database, and one found in the first. Each figure comes with the round trips per
// database the proxy counted, the connections it took per lookup (attachments made, and the
// client's own for cancelling a running statement) and the server's processor time per lookup
// (its process's user and system time, read from /proc: the server of TAV_FB_ROOT).
//   TAV_BENCH_LIBRARY  the library to measure (default: the one this tree built), e.g. an older
//                      build for the figures before
//   TAV_BENCH_AT_ONCE  DatabasesAtOnce of the deployment (default: the library's own default)
//   TAV_BENCH_KEEP     KeepAttachments of the deployment (default: the library's own default);
//                      the lookups measured are the second and later ones of a deployment
//   TAV_BENCH_PAUSE_MS a pause between two lookups, not measured, as a clerk's pace leaves one
//                      (default 0: one right after the other, the previous one's commits and
//                      detaches still under way)
// Needs the test server: eval "$(scripts/firebird-server start)".
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/DelayProxy.h"
#include "db/pwdconsts.h"
#include "platform/sqlclient/SqlClient.h"
#include "support/ServerDatabase.h"

namespace {

constexpr int Rows = 100000;
constexpr int MaxDatabases = 10;
const char* Known = "7512129876";
const char* First = "7512120001";  // only in the first documents database
const char* Nowhere = "6612120000";
namespace fs = std::filesystem;

std::string Env(const char* n) {
    const char* v = std::getenv(n);
    return v ? v : "";
}

struct Server {
    std::string host = Env("TAV_FB_HOST").empty() ? "127.0.0.1" : Env("TAV_FB_HOST");
    std::string port = Env("TAV_FB_PORT"), user = Env("TAV_FB_USER"), password = Env("TAV_FB_PASSWORD");
    std::string dir = Env("TAV_FB_DIR");
};

void Create(const Server& s, const std::string& file, const std::string& table, const std::string& fill,
            const std::string& known) {
    tav::sqlclient::TSQLConnection c;
    c.VendorLib = "gds32.dll";
    c.Params.SetValue("Database", s.host + "/" + s.port + ":" + file);
    c.Params.SetValue("User_Name", s.user);
    c.Params.SetValue("Password", s.password);
    c.Params.SetValue("ServerCharSet", "win1251");
    c.Params.SetValue("SQLDialect", "1");
    tavtest::CreateDatabase({c.Params.Value("Database"), s.user, s.password}, 1);
    c.Open();
    c.ExecuteDirect(table);
    c.ExecuteDirect("execute block as declare i integer = 0; begin while (i < " + std::to_string(Rows) +
                    ") do begin " + fill + " i = i + 1; end end");
    if (!known.empty()) c.ExecuteDirect(known);
    c.Close();
}

// Ten documents and ten properties databases; only the last properties one holds Known.
struct Databases {
    Server server;
    std::vector<std::string> documents, properties;
    std::string documentsHit;
    Databases() {
        if (server.port.empty()) throw std::runtime_error("TAV_FB_PORT is not set: eval \"$(scripts/firebird-server start)\"");
        const std::string stem = server.dir + "/links_" + std::to_string(::getpid());
        const std::string coresp =
            "create table CORESP (COR_EGN varchar(13), COR_NAME varchar(200), COR_CITY varchar(200), "
            "COR_ADDR varchar(250), COR_PHONE varchar(50), COR_MOBPHONE varchar(50), COR_EMAIL varchar(50), "
            "COR_PASPDATA varchar(20), COR_MOLNAME varchar(250), COR_PCODE varchar(10))";
        const std::string persons =
            "create table PERSONS (PER_ID integer, PER_EGN varchar(13), PER_NAME varchar(200), PER_NM varchar(200), "
            "PER_ADDR varchar(250), PER_TELEFON varchar(50), PER_EMAIL varchar(50), PER_PDATA varchar(20), "
            "PER_PK varchar(10), PER_MOL integer)";
        const std::string docFill = "insert into CORESP values (lpad(:i, 10, '0'), 'Name ' || :i, 'City', 'Address', "
                                    "'02', '088', 'e@x.bg', 'P', 'M', '1000');";
        const std::string perFill = "insert into PERSONS values (:i, lpad(:i, 10, '0'), 'Name ' || :i, 'City', "
                                    "'Address', '02', 'e@x.bg', 'P', '1000', null);";
        Create(server, stem + "_doc.fdb", coresp, docFill, "");
        documentsHit = stem + "_dochit.fdb";
        Create(server, documentsHit, coresp, docFill,
               std::string("insert into CORESP values ('") + First +
                   "', 'First', 'City', 'Address', '02', '088', 'e@x.bg', 'P', 'M', '1000')");
        Create(server, stem + "_per.fdb", persons, perFill, "");
        Create(server, stem + "_perhit.fdb", persons, perFill,
               std::string("insert into PERSONS values (-1, '") + Known +
                   "', 'Found', 'City', 'Address', '02', 'e@x.bg', 'P', '1000', null)");
        for (int i = 0; i < MaxDatabases; ++i) {
            documents.push_back(stem + "_doc" + std::to_string(i) + ".fdb");
            fs::copy_file(stem + "_doc.fdb", documents.back());
            properties.push_back(stem + "_per" + std::to_string(i) + ".fdb");
            fs::copy_file(stem + (i == MaxDatabases - 1 ? "_perhit.fdb" : "_per.fdb"), properties.back());
        }
    }
};

Databases& Dbs() {
    static Databases d;
    return d;
}

// The library copied beside a TavCfg.ini and loaded as a host loads it.
class Deployment {
public:
    // `firstHolds`: the first documents database is the one that holds First.
    Deployment(int perSource, int proxyPort, bool firstHolds) {
        const Databases& d = Dbs();
        dir_ = fs::temp_directory_path() / ("tavlinks-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
        fs::create_directories(dir_);
        const std::string key = "bench";
        std::ofstream ini(dir_ / "TavCfg.ini");
        ini << "[Common]\r\nCredentialKey=" << key << "\r\nEncodedUserName=" << tav::db::EncodeCredential(key, d.server.user)
            << "\r\nEncodedPassword=" << tav::db::EncodeCredential(key, d.server.password) << "\r\n";
        if (!Env("TAV_BENCH_AT_ONCE").empty()) ini << "DatabasesAtOnce=" << Env("TAV_BENCH_AT_ONCE") << "\r\n";
        if (!Env("TAV_BENCH_KEEP").empty()) ini << "KeepAttachments=" << Env("TAV_BENCH_KEEP") << "\r\n";
        auto section = [&](const char* name, std::vector<std::string> files) {
            ini << "[" << name << "]\r\nNumber=" << perSource << "\r\n";
            // The last databases of the ten: the one holding Known is always the last asked.
            for (int i = 0; i < perSource; ++i) {
                const std::string n = std::to_string(i + 1);
                ini << "DBN" << n << "=D" << n << "\r\nCaption" << n << "=D" << n << "\r\nServIP" << n << "=127.0.0.1/"
                    << proxyPort << "\r\nBaseName" << n << "=" << files[static_cast<std::size_t>(MaxDatabases - perSource + i)]
                    << "\r\n";
            }
        };
        std::vector<std::string> documents = d.documents;
        if (firstHolds) documents[static_cast<std::size_t>(MaxDatabases - perSource)] = d.documentsHit;
        section("Documents", documents);
        section("Properties", d.properties);
        ini.close();
        const fs::path built = Env("TAV_BENCH_LIBRARY").empty() ? fs::path(TAV_LIBRARY_PATH) : fs::path(Env("TAV_BENCH_LIBRARY"));
        fs::copy_file(built, dir_ / built.filename());
        lib_ = dlopen((dir_ / built.filename()).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib_ == nullptr) throw std::runtime_error(dlerror());
        init_ = reinterpret_cast<Init>(dlsym(lib_, "InitSearchDLL"));
        deinit_ = reinterpret_cast<Deinit>(dlsym(lib_, "DeinitSearchDLL"));
        search_ = reinterpret_cast<Search>(dlsym(lib_, "SearchCorespondent"));
        if (init_(0, 0) != 1) throw std::runtime_error("InitSearchDLL failed");
    }
    ~Deployment() {
        deinit_();
        dlclose(lib_);
        fs::remove_all(dir_);
    }
    std::string Find(const char* number) {
        std::array<std::array<char, 256>, 11> b{};
        std::array<char*, 11> p{};
        for (std::size_t i = 0; i < 11; ++i) p[i] = b[i].data();
        if (search_("13", number, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]) != 1) return {};
        return p[0];
    }

private:
    using Init = unsigned char (*)(unsigned, unsigned);
    using Deinit = void (*)();
    using Search = unsigned char (*)(const char*, const char*, char*, char*, char*, char*, char*, char*, char*, char*,
                                     char*, char*, char*);
    static inline int count_ = 0;
    fs::path dir_;
    void* lib_ = nullptr;
    Init init_ = nullptr;
    Deinit deinit_ = nullptr;
    Search search_ = nullptr;
};

// The server's processor time so far, in milliseconds; negative when it cannot be read.
double ServerCpuMs() {
    std::ifstream pidFile(Env("TAV_FB_ROOT") + "/server.pid");
    std::string pid;
    if (!(pidFile >> pid)) return -1;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string f;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> f; ++i)
        if (i >= 12) ticks += std::stod(f);
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Arguments: databases per source, round trip in ms, where the number is: 0 nowhere, 1 only in
// the last database, 2 in the first documents database.
void BM_Search13(benchmark::State& state) {
    const int perSource = static_cast<int>(state.range(0));
    const int where = static_cast<int>(state.range(2));
    const char* number = where == 0 ? Nowhere : where == 1 ? Known : First;
    const std::string expected = where == 0 ? "" : where == 1 ? "Found" : "First";
    Databases& d = Dbs();
    tavtest::DelayProxy proxy(d.server.host, std::stoi(d.server.port), std::chrono::milliseconds(state.range(1)));
    Deployment deployment(perSource, proxy.Port(), where == 2);
    // The first scans of each database also warm the server's page cache.
    if (deployment.Find(number) != expected) state.SkipWithError("wrong answer");
    // What the first lookup left running ends before the measured ones begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    proxy.ResetCounts();
    const double cpuBefore = ServerCpuMs();
    const std::string pauseMs = Env("TAV_BENCH_PAUSE_MS");
    const auto pause = std::chrono::milliseconds(pauseMs.empty() ? 0 : std::stoi(pauseMs));
    for (auto _ : state) {
        benchmark::DoNotOptimize(deployment.Find(number));
        if (pause.count() == 0) continue;
        state.PauseTiming();
        std::this_thread::sleep_for(pause);
        state.ResumeTiming();
    }
    // The work a lookup left off the caller's wait (detaches, cancelled scans) counts too.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double cpuAfter = ServerCpuMs();
    const double asked = static_cast<double>(state.iterations()) * 2 * perSource;
    state.counters["round_trips_per_db"] = static_cast<double>(proxy.RoundTrips()) / asked;
    state.counters["connections"] = static_cast<double>(proxy.Connections()) / static_cast<double>(state.iterations());
    if (cpuBefore >= 0 && cpuAfter >= 0)
        state.counters["server_cpu_ms"] = (cpuAfter - cpuBefore) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_Search13)
    ->ArgNames({"dbs", "rtt_ms", "hit"})
    ->ArgsProduct({{1, 3, 10}, {0, 20, 80}, {0, 1, 2}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
