#include "support/TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include <fstream>
#include <random>

#include "log/ODSLog.h"
#include "log/ODSLogTesting.h"
#include "platform/gui/MessageBoxTesting.h"
#include "record/CorrespondentRecord.h"

namespace tavtest {

TempDir::TempDir() {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        auto p = std::filesystem::temp_directory_path() / ("tavtest-" + std::to_string(rd()));
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::dirWithSeparator() const {
    std::string s = path_.string();
    s += static_cast<char>(std::filesystem::path::preferred_separator);
    return s;
}

std::filesystem::path TempDir::Write(const std::string& name, std::string_view bytes) const {
    auto p = path_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void SetEnvironment(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
#else
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
#endif
}

int Occurrences(std::string_view text, std::string_view part) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string_view::npos; at += part.size()) ++n;
    return n;
}

LogCapture::LogCapture() {
    tav::log::testing::Reset();
    tav::log::LogEnabled = true;
    tav::log::InitLog(false, false);
    tav::log::testing::SetLineCapture([this](const std::string& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() { tav::log::testing::Reset(); }

std::string LogBody(const std::string& line) {
    // "dd.mm.yyyy hh:nn:ss.zz " + " - : " — the milliseconds have two or three digits.
    const std::size_t p = line.find(" - : ");
    return p == std::string::npos ? line : line.substr(p + 5);
}

std::vector<std::string> LogCapture::bodies() const {
    std::vector<std::string> out;
    for (const auto& l : lines_) out.push_back(LogBody(l));
    return out;
}

MessageCapture::MessageCapture() {
    tav::gui::testing::SetMessageHook([this](const std::string& t) { messages_.push_back(t); });
}

MessageCapture::~MessageCapture() { tav::gui::testing::SetMessageHook(nullptr); }

GuardedBuffers::GuardedBuffers(char fill) : fill_(fill) {
    for (std::size_t f = 0; f < 11; ++f) {
        const std::size_t width = tav::record::CorrespondentFields[f].width;
        std::vector<char> b(Guard + width + 1 + Guard, GuardByte);
        std::fill(b.begin() + Guard, b.begin() + static_cast<std::ptrdiff_t>(Guard + width + 1), fill);
        storage_.push_back(std::move(b));
    }
}

char* GuardedBuffers::operator[](std::size_t field) { return storage_.at(field).data() + Guard; }

std::array<char*, 11> GuardedBuffers::pointers() {
    std::array<char*, 11> p{};
    for (std::size_t f = 0; f < 11; ++f) p[f] = (*this)[f];
    return p;
}

std::string GuardedBuffers::text(std::size_t field) const {
    const auto& b = storage_.at(field);
    const std::size_t width = tav::record::CorrespondentFields[field].width;
    std::string s(b.data() + Guard, width + 1);
    std::size_t z = s.find('\0');
    return z == std::string::npos ? s : s.substr(0, z);
}

bool GuardedBuffers::untouched(std::size_t field) const {
    const auto& b = storage_.at(field);
    const std::size_t width = tav::record::CorrespondentFields[field].width;
    for (std::size_t i = Guard; i < Guard + width + 1; ++i)
        if (b[i] != fill_) return false;
    return true;
}

bool GuardedBuffers::guardsIntact() const {
    for (std::size_t f = 0; f < 11; ++f) {
        const auto& b = storage_[f];
        const std::size_t width = tav::record::CorrespondentFields[f].width;
        for (std::size_t i = 0; i < Guard; ++i)
            if (b[i] != GuardByte || b[Guard + width + 1 + i] != GuardByte) return false;
    }
    return true;
}

}  // namespace tavtest
