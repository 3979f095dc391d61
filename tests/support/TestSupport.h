#pragma once
// Shared test helpers: temporary folders, files, captured log lines and messages, guarded buffers.
#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavtest {

// Polls until `done` holds, for at most `limit`.
template <class Done>
bool Eventually(Done&& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The path with its final separator, as the configuration wants directories.
    std::string dirWithSeparator() const;
    std::filesystem::path Write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& p);
// How often `part` occurs in `text`, occurrences not overlapping.
int Occurrences(std::string_view text, std::string_view part);

// Sets a variable of the process's environment, the one the library reads (on Windows the
// system's, not the C runtime's copy), or removes it for nothing.
void SetEnvironment(const char* name, const std::optional<std::string>& value);

// Collects the log's finished lines (and switches the log on to the debugger sink) while alive.
// A log line without its time stamp; a line without one as it is.
std::string LogBody(const std::string& line);

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& lines() const { return lines_; }
    // The lines without their time-stamp prefix.
    std::vector<std::string> bodies() const;

private:
    std::vector<std::string> lines_;
};

// Collects the texts that would be shown in message boxes while alive.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
};

// Eleven host buffers of exactly width + 1 bytes, with guard bytes on both sides of each.
class GuardedBuffers {
public:
    static constexpr std::size_t Guard = 16;
    static constexpr char GuardByte = '\x5A';
    explicit GuardedBuffers(char fill = '#');
    char* operator[](std::size_t field);
    std::array<char*, 11> pointers();
    // Text up to the zero byte, or the whole buffer when there is none.
    std::string text(std::size_t field) const;
    bool untouched(std::size_t field) const;
    bool guardsIntact() const;

private:
    std::vector<std::vector<char>> storage_;
    char fill_;
};

}  // namespace tavtest
