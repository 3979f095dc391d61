#pragma once
// Deployments in folders named in Bulgarian, as municipalities name them, for both platforms'
// end-to-end tests: TavCfg.ini writes the folders in Windows-1251, the file system names them in
// UTF-8 (Linux) or UTF-16 (Windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "integration/Deployment.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "record/CorrespondentRecord.h"
#include "support/Cp1251Path.h"
#include "support/TestSupport.h"

namespace tavtest::cyrillic {

namespace fs = std::filesystem;

inline const fs::path Shared = u8"Общ";
inline const fs::path Data = u8"Данни РБР";
inline const fs::path Program = u8"Програма";

inline void WriteFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// <root>/Общ/Данни РБР/ holding the sample taxes register.
inline fs::path RegisterFolder(const fs::path& root) {
    const fs::path folder = root / Shared / Data;
    fs::create_directories(folder);
    WriteFile(folder / "RBR.DBF", SampleTaxesRegister());
    return folder;
}

// [Common] naming the taxes register's folder, with the server's log-in when there is a server.
inline std::string Common(const fs::path& taxesFolder, const fbtest::Server* server) {
    if (server != nullptr) return CommonSection(Cp1251Folder(taxesFolder), *server);
    return "[Common]\r\nDefDBDir=" + Cp1251Folder(taxesFolder) + "\r\n";
}

inline void ExpectTheCompanyFound(HostLibrary& lib) {
    using namespace tav::literals;
    GuardedBuffers b;
    ASSERT_EQ(lib.Search("4", Company, b), 1);
    EXPECT_EQ(b.text(tav::record::COR_NAME), std::string(u8"Тракия ООД"_cp));
    EXPECT_EQ(b.text(tav::record::COR_ADDR), std::string(u8"ул. Марица 12"_cp));
    EXPECT_TRUE(b.guardsIntact());
}

// The library in `deployment` finds the sample company through a DefDBDir of Общ/Данни РБР.
inline void ExpectTheRegisterFoundThroughACyrillicDefDBDir(const fs::path& deployment) {
    WriteFile(deployment / "TavCfg.ini", Common(RegisterFolder(deployment), nullptr));
    HostLibrary lib(deployment);
    ASSERT_EQ(lib.init(0, 0), 1);
    ExpectTheCompanyFound(lib);
    lib.deinit();
}

// <root>/Програма with its TavCfg.ini and its taxes register beside it, and, when given, the
// library and tavsearch copied in under the file names of the system.
inline fs::path ProgramFolder(const fs::path& root, const char* library = nullptr, const char* program = nullptr) {
    const fs::path folder = root / Program;
    fs::create_directories(folder);
    if (library != nullptr) fs::copy_file(TAV_LIBRARY_PATH, folder / library);
    if (program != nullptr) fs::copy_file(TAV_TAVSEARCH_PATH, folder / program);
    WriteFile(folder / "TavCfg.ini", Common(folder, nullptr));
    WriteFile(folder / "RBR.DBF", SampleTaxesRegister());
    return folder;
}

// What the library shows and logs when the deployment in `folder` has no TavCfg.ini.
inline std::string MissingConfigurationMessage(const fs::path& folder) {
    using namespace tav::literals;
    return Cp1251Path(folder / "TavCfg.ini") + std::string(u8" - Не е намерен !"_cp);
}

// The documents database moved, for one test, into the folder Данни РБР beside the server's
// databases. The client cannot create a database under a name outside ASCII (the statement's
// text is not a file name it converts), so the file is moved while nothing is attached to it.
class DatabaseInCyrillicFolder {
public:
    // serverFolder is the server's database folder as this process reaches it.
    DatabaseInCyrillicFolder(fbtest::TestDatabase& db, const fbtest::Server& server, const fs::path& serverFolder) {
        const std::string path = db.Location().substr(server.ServerPart().size() + 1);
        const fs::path name = fs::path(path.substr(path.rfind('/') + 1));
        db.Connection().Close();
        fs::create_directories(serverFolder / Data);
        from_ = serverFolder / name;
        to_ = serverFolder / Data / name;
        fs::rename(from_, to_);
        location_ = server.ServerPart() + ":" + server.dir + "/" + Cp1251Path(Data) + "/" + name.string();
    }
    ~DatabaseInCyrillicFolder() {
        std::error_code ec;
        fs::rename(to_, from_, ec);
        fs::remove(to_.parent_path(), ec);
    }
    DatabaseInCyrillicFolder(const DatabaseInCyrillicFolder&) = delete;
    DatabaseInCyrillicFolder& operator=(const DatabaseInCyrillicFolder&) = delete;

    // "server:path" with the path in Windows-1251, as TavCfg.ini writes it.
    const std::string& Location() const { return location_; }

private:
    fs::path from_, to_;
    std::string location_;
};

inline void ExpectThePersonFoundInTheDatabase(HostLibrary& lib) {
    using namespace tav::literals;
    GuardedBuffers b;
    ASSERT_EQ(lib.Search("1", Person, b), 1);
    EXPECT_EQ(b.text(tav::record::COR_NAME), std::string(u8"М. Петрова (деловодство)"_cp));
    EXPECT_TRUE(b.guardsIntact());
}

inline std::string DocumentsRow() {
    using namespace tav::literals;
    return std::string(u8"insert into CORESP values ('8001015555', 'М. Петрова (деловодство)', 'София', "
                       "'ул. Шипка 3', '02 111', '0888 111', null, '', '', '1000')"_cp);
}

// tavsearch doctor's lines for a deployment in `folder` (the library, TavCfg.ini and the taxes
// register beside them), the folder spelled as doctor prints it: UTF-8.
inline void ExpectDoctorNamesTheFolder(const std::string& out, const fs::path& folder, const std::string& library) {
    auto shown = [](const fs::path& p) { return tav::os::Cp1251ToUtf8(Cp1251Path(p)); };
    EXPECT_NE(out.find("ok      library " + shown(folder / library) + " version"), std::string::npos) << out;
    // The file's encoding stands before its path.
    EXPECT_NE(out.find("ok      configuration (Windows-1251) " + shown(folder / "TavCfg.ini")), std::string::npos) << out;
    EXPECT_NE(out.find("ok      taxes register " + shown(folder / "RBR.DBF") + ": dBASE, 2 records"),
              std::string::npos)
        << out;
}

}  // namespace tavtest::cyrillic
