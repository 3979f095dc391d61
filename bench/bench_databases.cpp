// A search through the databases source on the loopback server, beside the same search written
// directly on the client API (attach, prepare, execute, fetch one row, detach).
// Needs the test server: eval "$(scripts/firebird-server start)".
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <ibase.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/pwdconsts.h"
#include "platform/sqlclient/SqlClient.h"
#include "record/CorrespondentRecord.h"
#include "sources/SearchAppDatabase.h"
#include "support/ServerDatabase.h"

namespace {

constexpr int Rows = 100000;
const char* Number = "7512129876";

struct Setup {
    std::string host, port, user, password, dir, file, location, config;
    std::string sql;
};

std::string Env(const char* n) {
    const char* v = std::getenv(n);
    return v ? v : "";
}

Setup& Fixture() {
    static Setup s = [] {
        Setup s;
        s.host = Env("TAV_FB_HOST").empty() ? "127.0.0.1" : Env("TAV_FB_HOST");
        s.port = Env("TAV_FB_PORT");
        s.user = Env("TAV_FB_USER");
        s.password = Env("TAV_FB_PASSWORD");
        s.dir = Env("TAV_FB_DIR");
        if (s.port.empty()) throw std::runtime_error("TAV_FB_PORT is not set: eval \"$(scripts/firebird-server start)\"");
        s.file = s.dir + "/bench_" + std::to_string(::getpid()) + ".fdb";
        s.location = s.host + "/" + s.port + ":" + s.file;

        tav::sqlclient::TSQLConnection c;
        c.VendorLib = "gds32.dll";
        c.Params.SetValue("Database", s.location);
        c.Params.SetValue("User_Name", s.user);
        c.Params.SetValue("Password", s.password);
        c.Params.SetValue("ServerCharSet", "win1251");
        c.Params.SetValue("SQLDialect", "1");
        tavtest::CreateDatabase({s.location, s.user, s.password}, 1);
        c.Open();
        c.ExecuteDirect(
            "create table CORESP (COR_ID integer, COR_EGN varchar(13), COR_NAME varchar(200), COR_CITY varchar(200), "
            "COR_ADDR varchar(250), COR_PHONE varchar(50), COR_MOBPHONE varchar(50), COR_EMAIL varchar(50), "
            "COR_PASPDATA varchar(20), COR_MOLNAME varchar(250), COR_PCODE varchar(10))");
        c.ExecuteDirect("execute block as declare i integer = 0; begin while (i < " + std::to_string(Rows - 1) +
                        ") do begin insert into CORESP values (:i, lpad(:i, 10, '0'), 'Name ' || :i, 'City', "
                        "'Address', '02', '088', 'e@x.bg', 'P', 'M', '1000'); i = i + 1; end end");
        c.ExecuteDirect(std::string("insert into CORESP values (") + std::to_string(Rows) + ", '" + Number +
                        "', 'Found', 'City', 'Address', '02', '088', 'e@x.bg', 'P', 'M', '1000')");
        c.Close();

        const std::string key = "bench";
        std::filesystem::path cfgDir = std::filesystem::temp_directory_path() / ("tavbench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(cfgDir);
        s.config = (cfgDir / "TavCfg.ini").string();
        std::ofstream(s.config) << "[Common]\r\nCredentialKey=" << key
                                << "\r\nEncodedUserName=" << tav::db::EncodeCredential(key, s.user)
                                << "\r\nEncodedPassword=" << tav::db::EncodeCredential(key, s.password)
                                << "\r\n[Documents]\r\nNumber=1\r\nDBN1=D\r\nCaption1=D\r\nServIP1=" << s.host << "/"
                                << s.port << "\r\nBaseName1=" << s.file << "\r\n";
        s.sql = "Select COR_NAME, COR_CITY,COR_ADDR,COR_PHONE,COR_MOBPHONE,COR_EMAIL,       "
                "COR_PASPDATA,COR_MOLNAME,COR_PCODE from CORESP where COR_EGN  containing  " +
                tav::record::QuoteNumber(Number) + "  ";
        return s;
    }();
    return s;
}

// The client API reached the plainest way, for the reference.
struct Raw {
    void* lib = dlopen("libfbclient.so.2", RTLD_NOW);
    template <class F>
    F* Fn(const char* name) {
        return reinterpret_cast<F*>(dlsym(lib, name));
    }
    decltype(&isc_attach_database) attach = Fn<decltype(isc_attach_database)>("isc_attach_database");
    decltype(&isc_detach_database) detach = Fn<decltype(isc_detach_database)>("isc_detach_database");
    decltype(&isc_start_multiple) start = Fn<decltype(isc_start_multiple)>("isc_start_multiple");
    decltype(&isc_commit_transaction) commit = Fn<decltype(isc_commit_transaction)>("isc_commit_transaction");
    decltype(&isc_dsql_allocate_statement) alloc = Fn<decltype(isc_dsql_allocate_statement)>("isc_dsql_allocate_statement");
    decltype(&isc_dsql_prepare) prepare = Fn<decltype(isc_dsql_prepare)>("isc_dsql_prepare");
    decltype(&isc_dsql_describe) describe = Fn<decltype(isc_dsql_describe)>("isc_dsql_describe");
    decltype(&isc_dsql_execute) execute = Fn<decltype(isc_dsql_execute)>("isc_dsql_execute");
    decltype(&isc_dsql_fetch) fetch = Fn<decltype(isc_dsql_fetch)>("isc_dsql_fetch");
    decltype(&isc_dsql_free_statement) freeStmt = Fn<decltype(isc_dsql_free_statement)>("isc_dsql_free_statement");
};

struct Teb {
    isc_db_handle* db;
    long len;
    const char* tpb;
};

void Check(const ISC_STATUS* st) {
    if (st[0] == 1 && st[1] != 0) throw std::runtime_error("client error " + std::to_string(st[1]));
}

std::string ReferenceSearch(Raw& api, const Setup& s) {
    ISC_STATUS_ARRAY st{};
    std::string dpb(1, isc_dpb_version1);
    auto add = [&](char tag, const std::string& v) {
        dpb += tag;
        dpb += static_cast<char>(v.size());
        dpb += v;
    };
    add(isc_dpb_user_name, s.user);
    add(isc_dpb_password, s.password);
    add(isc_dpb_lc_ctype, "win1251");
    add(isc_dpb_sql_dialect, std::string(1, '\1'));
    isc_db_handle db = 0;
    api.attach(st, 0, s.location.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    Check(st);
    const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    isc_tr_handle tr = 0;
    Teb teb{&db, sizeof tpb, tpb};
    api.start(st, &tr, 1, &teb);
    Check(st);
    isc_stmt_handle stmt = 0;
    api.alloc(st, &db, &stmt);
    Check(st);
    std::vector<char> daStore(XSQLDA_LENGTH(9));
    auto* da = reinterpret_cast<XSQLDA*>(daStore.data());
    da->version = SQLDA_VERSION1;
    da->sqln = 9;
    api.prepare(st, &tr, &stmt, 0, s.sql.c_str(), 1, da);
    Check(st);
    std::array<std::vector<char>, 9> bufs;
    std::array<short, 9> inds{};
    for (int i = 0; i < da->sqld && i < 9; ++i) {
        bufs[i].resize(static_cast<std::size_t>(da->sqlvar[i].sqllen) + 2);
        da->sqlvar[i].sqldata = bufs[i].data();
        da->sqlvar[i].sqlind = &inds[i];
    }
    api.execute(st, &tr, &stmt, SQLDA_VERSION1, nullptr);
    Check(st);
    std::string name;
    if (api.fetch(st, &stmt, SQLDA_VERSION1, da) == 0) {
        short len;
        std::memcpy(&len, bufs[0].data(), 2);
        name.assign(bufs[0].data() + 2, static_cast<std::size_t>(len));
    }
    api.freeStmt(st, &stmt, DSQL_drop);
    api.commit(st, &tr);
    api.detach(st, &db);
    return name;
}

double g_referencePerSearch = 0;

void BM_Reference(benchmark::State& state) {
    Setup& s = Fixture();
    Raw api;
    // The first scans of a fresh database also warm the server's page cache.
    for (int i = 0; i < 5; ++i)
        if (ReferenceSearch(api, s) != "Found") state.SkipWithError("reference found nothing");
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(ReferenceSearch(api, s));
    g_referencePerSearch = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                           static_cast<double>(state.iterations());
}

void BM_SearchAppDatabase(benchmark::State& state) {
    Setup& s = Fixture();
    std::vector<std::vector<char>> storage;
    std::array<char*, 9> buffers{};
    for (std::size_t f = 0; f < 9; ++f) {
        storage.emplace_back(tav::record::CorrespondentFields[f].width + 1);
        buffers[f] = storage.back().data();
    }
    auto search = [&] {
        return tav::sources::SearchAppDatabase(s.config, 1, Number, tav::record::BaseBuffers(buffers.data(), 9), nullptr, 2,
                                               nullptr, tav::sources::SearchContext{});
    };
    if (!search() || std::string(buffers[0]) != "Found") state.SkipWithError("the search found nothing");
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(search());
    const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                       static_cast<double>(state.iterations());
    if (g_referencePerSearch > 0) state.counters["ratio_to_reference"] = per / g_referencePerSearch;
}

}  // namespace

// Most of a search is the server's wait, not our CPU: measure wall time.
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SearchAppDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    try {
        Setup& s = Fixture();
        tavtest::DropDatabase({s.location, s.user, s.password});
        std::filesystem::remove_all(std::filesystem::path(s.config).parent_path());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cleanup: %s\n", e.what());
    }
    return 0;
}
