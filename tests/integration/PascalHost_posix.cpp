// A Free Pascal host built with the Pascal declarations runs a direct search through the library.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "integration/Child.h"
#include "tools/common/DbfTables.h"
#include "support/TestSupport.h"

namespace tavtest {
namespace {

const char* HostProgram = R"(program host;
uses TavSearchCorresp;
var
  Name: array[0..200] of AnsiChar;  City: array[0..200] of AnsiChar;  Addr: array[0..250] of AnsiChar;
  Phone, Mob, Mail: array[0..50] of AnsiChar;  Pasp: array[0..20] of AnsiChar;
  Mol: array[0..250] of AnsiChar;  PCode: array[0..10] of AnsiChar;
  LkDate, LkObl: array[0..20] of AnsiChar;
  Found: Byte;
begin
  if InitSearchDLL(0, 0) <> 1 then Halt(3);
  Found := SearchCorespondent('0,4', '121212120', Name, City, Addr, Phone, Mob, Mail, Pasp, Mol, PCode, LkDate, LkObl);
  DeinitSearchDLL;
  if Found <> 1 then Halt(4);
  WriteLn(Name, '|', City, '|', PCode);
end.
)";

std::string Capture(const std::string& cmd, int& status) {
    tavtest::CommandResult r = tavtest::RunCommand(cmd);
    status = r.status;
    return std::move(r.out);
}

TEST(PascalHost, DirectSearchThroughThePascalDeclarations) {
    TempDir dir;
    // Linked by its link name; the program then needs the library under its SONAME.
    std::filesystem::copy_file(TAV_LIBRARY_PATH, dir.path() / "libTavSearchCorresp.so.1");
    std::filesystem::create_symlink("libTavSearchCorresp.so.1", dir.path() / "libTavSearchCorresp.so");
    dir.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir.dirWithSeparator() + "\r\n");
    dir.Write("RBR.DBF", dbf::Table(dbf::Register(), {{{"121212120", "", "\xD2\xF0\xE0\xEA\xE8\xFF", "Plovdiv", "", "",
                                                        "", "4000"}}}));
    dir.Write("host.pas", HostProgram);
    const std::string d = dir.path().string();
    int status = 0;
    std::string log = Capture("cd '" + d + "' && fpc -Fu'" TAV_SOURCE_DIR "/include' -FU'" + d + "' -Fl'" + d +
                                  "' -FE'" + d + "' host.pas 2>&1",
                              status);
    ASSERT_EQ(status, 0) << log;
    std::string run = "LD_LIBRARY_PATH='" + d + "' '" + d + "/host'";
#if defined(__SANITIZE_ADDRESS__)
    // An instrumented library needs its runtime loaded before the Pascal program's own code.
    run = "LD_PRELOAD=\"$(${CC:-gcc} -print-file-name=libasan.so) $(${CC:-gcc} -print-file-name=libubsan.so)\" "
          "ASAN_OPTIONS=detect_leaks=0 " + run;
#endif
    std::string out = Capture(run, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "\xD2\xF0\xE0\xEA\xE8\xFF|Plovdiv|4000\n");  // "Тракия" in Windows-1251
}

}  // namespace
}  // namespace tavtest
