// Writes the demo's sample deployment: TavCfg.ini and the taxes register RBR.DBF, with
// Cyrillic data in Windows-1251 as the taxes office keeps it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/pwdconsts.h"
#include "platform/os/CodePages.h"
#include "tools/common/DbfTables.h"

namespace {

std::string W(const char* utf8) { return tav::os::Utf8ToCp1251(utf8); }

void WriteRegister(const std::filesystem::path& file) {
    namespace dbf = tavtools::dbf;
    std::ofstream out(file, std::ios::binary);
    out << dbf::Table(dbf::Register(),
                      {{{"121212120", "7501010010", W("Тракия ООД"), W("Пловдив"), W("ул. Марица 12"), "032 600 100",
                         W("Иван Петров Иванов"), "4000"}},
                       {{"8001015555", "8001015555", W("Мария Георгиева Петрова"), W("София"), W("бул. Витоша 5"),
                         "02 980 11 22", W("Мария Георгиева Петрова"), "1000"}},
                       // deleted: never found
                       {{"131313130", "6905055050", W("Стара фирма ЕТ"), W("Варна"), W("ул. Морска 1"), "",
                         W("Стоян Колев"), "9000"}, true},
                       {{"202020200", "6905055050", W("Черно море АД"), W("Варна"), W("ул. Приморска 40"),
                         "052 111 222", W("Стоян Колев Стоянов"), "9000"}}});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: tav-sample-deployment DIR DOCS_LOCATION PROPS_LOCATION DB_USER DB_PASSWORD\n"
                     "Writes DIR/TavCfg.ini and DIR/tax/RBR.DBF.\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir / "tax");
    WriteRegister(dir / "tax" / "RBR.DBF");

    auto split = [](const std::string& loc) {
        std::size_t c = loc.find(':');
        return std::pair<std::string, std::string>(loc.substr(0, c), c == std::string::npos ? loc : loc.substr(c + 1));
    };
    const std::string key = "demo-credential-key";
    auto [docsServer, docsPath] = split(argv[2]);
    auto [propsServer, propsPath] = split(argv[3]);
    std::ofstream ini(dir / "TavCfg.ini", std::ios::binary);
    ini << "[Common]\r\n"
        << "DefServerIP=127.0.0.1\r\n"
        << "DefDBDir=" << (dir / "tax").string() << "/\r\n"
        << "CredentialKey=" << key << "\r\n"
        << "EncodedUserName=" << tav::db::EncodeCredential(key, argv[4]) << "\r\n"
        << "EncodedPassword=" << tav::db::EncodeCredential(key, argv[5]) << "\r\n"
        << "\r\n[Documents]\r\nNumber=1\r\n"
        << "DBN1=DOCS\r\nCaption1=" << W("Деловодство") << "\r\nServIP1=" << docsServer << "\r\nBaseName1=" << docsPath
        << "\r\nSYSBaseName1=sys@" << docsPath << "\r\n"
        << "\r\n[Properties]\r\nNumber=1\r\n"
        << "DBN1=PROPS\r\nCaption1=" << W("Имоти") << "\r\nServIP1=" << propsServer << "\r\nBaseName1=" << propsPath
        << "\r\n";
    ini.close();
    // It holds the log-in: readable by its owner and group, not by every user.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(dir / "TavCfg.ini", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, ec);
    return ini && !ec ? 0 : 1;
}
