#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/com/posix/ClassRegistry.h"
#include "platform/os/IniParser.h"

namespace tav::com::registry {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::optional<std::string> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ClassSection(const CLSID& clsid) { return "CLSID\\" + GuidToString(clsid); }

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string Trim(const std::string& s) {
    const char* blanks = " \t\r";
    std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// The file's text without the sections of those names.
std::string WithoutSections(const std::string& content, const std::vector<std::string>& names) {
    std::string out;
    bool dropping = false;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) {
        std::string t = Trim(line);
        if (!t.empty() && t.front() == '[') {
            std::size_t close = t.find(']');
            std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            dropping = false;
            for (const auto& n : names) dropping = dropping || SameNoCase(name, n);
        }
        if (!dropping) out += line + "\n";
    }
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    return out;
}

// Written beside the file and renamed over it, so a reader never sees half a registry.
bool WriteFile(const std::string& path, const std::string& content) {
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << content;
        if (!out.flush()) return false;
    }
    std::filesystem::rename(temp, p, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

bool ValidName(const std::string& progId) {
    if (progId.empty()) return false;
    for (char c : progId)
        if (c == '[' || c == ']' || c == '=' || c == '\n' || c == '\r' || c == ';') return false;
    return true;
}

}  // namespace

std::string FilePath() {
    std::string explicitPath = Env("TAV_COM_REGISTRY");
    if (!explicitPath.empty()) return explicitPath;
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty()) {
        std::string home = Env("HOME");
        if (home.empty()) return {};
        config = home + "/.config";
    }
    return config + "/tavsearch/com-registry.ini";
}

namespace {
std::optional<CLSID> ClassIn(const std::string& content, const std::string& progId) {
    auto text = os::FindProfileValue(content, progId, "CLSID");
    CLSID clsid{};
    if (!text || !GuidFromString(*text, clsid)) return std::nullopt;
    return clsid;
}
std::optional<std::string> ServerIn(const std::string& content, const CLSID& clsid) {
    auto path = os::FindProfileValue(content, ClassSection(clsid), "InprocServer32");
    if (!path || path->empty()) return std::nullopt;
    return path;
}
}  // namespace

std::optional<CLSID> ClassOfProgId(const std::string& progId) {
    if (!ValidName(progId)) return std::nullopt;
    auto content = ReadAll(FilePath());
    return content ? ClassIn(*content, progId) : std::nullopt;
}

std::optional<std::string> ServerOfClass(const CLSID& clsid) {
    auto content = ReadAll(FilePath());
    return content ? ServerIn(*content, clsid) : std::nullopt;
}

// The files a registration may have gone to: those the environment names, and the default file
// of root and of each user under /home (a server registered as another user).
std::vector<std::string> CandidateFiles() {
    std::vector<std::string> files;
    auto add = [&files](const std::string& f) {
        if (!f.empty() && std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
    };
    add(Env("TAV_COM_REGISTRY"));
    if (!Env("XDG_CONFIG_HOME").empty()) add(Env("XDG_CONFIG_HOME") + "/tavsearch/com-registry.ini");
    if (!Env("HOME").empty()) add(Env("HOME") + "/.config/tavsearch/com-registry.ini");
    add("/root/.config/tavsearch/com-registry.ini");
    std::error_code ec;
    for (const auto& home : std::filesystem::directory_iterator("/home", ec))
        add(home.path().string() + "/.config/tavsearch/com-registry.ini");
    return files;
}

}  // namespace tav::com::registry

namespace tav::com {

std::string RegistrationPlaces(const std::string& progId) {
    const std::string read = registry::FilePath();
    std::string text = read.empty() ? "no class registry file (neither TAV_COM_REGISTRY nor HOME is set)"
                                    : "class registry file read: " + read;
    for (const std::string& file : registry::CandidateFiles()) {
        if (file == read) continue;
        const auto content = registry::ReadAll(file);
        const auto clsid = content ? registry::ClassIn(*content, progId) : std::nullopt;
        if (!clsid) continue;
        const auto server = registry::ServerIn(*content, *clsid);
        text += "; " + progId + " is registered in " + file + (server ? " (module " + *server + ")" : "");
    }
    return text;
}

HRESULT RegisterInprocServer(const std::string& progId, const CLSID& clsid, const std::string& modulePath) {
    if (!registry::ValidName(progId) || modulePath.empty() || modulePath.find('\n') != std::string::npos)
        return E_INVALIDARG;
    const std::string file = registry::FilePath();
    if (file.empty()) return SELFREG_E_CLASS;
    std::string content = registry::WithoutSections(registry::ReadAll(file).value_or(std::string()),
                                                    {progId, registry::ClassSection(clsid)});
    if (!content.empty()) content += "\n";
    content += "[" + progId + "]\nCLSID=" + GuidToString(clsid) + "\n\n";
    content += "[" + registry::ClassSection(clsid) + "]\nInprocServer32=" + modulePath + "\nProgID=" + progId + "\n";
    return registry::WriteFile(file, content) ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterInprocServer(const std::string& progId, const CLSID& clsid) {
    if (!registry::ValidName(progId)) return E_INVALIDARG;
    const std::string file = registry::FilePath();
    auto content = registry::ReadAll(file);
    if (!content) return S_OK;
    return registry::WriteFile(file, registry::WithoutSections(*content, {progId, registry::ClassSection(clsid)}))
               ? S_OK
               : SELFREG_E_CLASS;
}

}  // namespace tav::com
