#include "config/Ucfgreader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "log/ODSLog.h"
#include "platform/Error.h"
#include "platform/data/Text.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/FileContent.h"
#include "platform/os/Ini.h"
#include "platform/os/Paths.h"
#include "platform/os/SettingsText.h"

using namespace tav::literals;

namespace tav::config {

std::string ConfigFilePath() { return os::ModuleDirectory() + ConfigFileName; }

namespace {
// The count's grammar: a sign, then decimal digits or 0x and hexadecimal ones. `tooLarge` tells
// a well-formed number beyond a 32-bit count from text that is no number.
bool ParseCount(const std::string& text, long long& value, bool& tooLarge) {
    tooLarge = false;
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // One sign, and only before the number: from_chars would take another one ("--5", "0x-5").
    if (s.empty() || s.front() == '-' || s.front() == '+') return false;
    long long v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ptr != s.data() + s.size()) return false;
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && v > 0x7FFFFFFFLL)) {
        tooLarge = !negative;  // the count is a 32-bit integer
        return false;
    }
    if (ec != std::errc()) return false;
    value = negative ? -v : v;
    return true;
}
}  // namespace

bool ParseConfigInteger(const std::string& text, long long& value) {
    bool tooLarge = false;
    return ParseCount(text, value, tooLarge);
}

namespace {
// `lowest` is the smallest value taken as given; below it is the fallback.
int CappedSetting(const std::string& text, int fallback, int cap, int lowest = 1) {
    long long v = 0;
    bool tooLarge = false;
    // A positive number too large for the count is still more than the cap.
    if (!ParseCount(text, v, tooLarge)) return tooLarge ? cap : fallback;
    if (v < lowest) return fallback;
    return static_cast<int>(std::min<long long>(v, cap));
}
}  // namespace

int ConnectTimeoutSetting(const std::string& text) {
    return CappedSetting(text, DefaultConnectTimeout, MaxConnectTimeout);
}

int DatabasesAtOnceSetting(const std::string& text) {
    return CappedSetting(text, DefaultDatabasesAtOnce, MaxDatabasesAtOnce);
}

int KeepAttachmentsSetting(const std::string& text) {
    return CappedSetting(text, DefaultKeepAttachments, MaxKeepAttachments, 0);
}

std::string MissingSection(const std::string& file, const std::string& section) {
    const std::vector<std::string> sections = os::ReadProfileSections(file);
    for (const std::string& s : sections)
        if (text::SameTextAscii(s, section)) return {};
    const std::string meant = text::LikelyMeant(section, sections);
    return "[" + section + "] of " + ConfigFileName + " is missing" +
           (meant.empty() ? std::string() : " ([" + meant + "] is there: misspelt?)");
}

long long EntryNumberOfKey(const std::string& key) {
    for (std::string_view prefix : EntryKeys) {
        if (key.size() <= prefix.size() || !text::SameTextAscii(std::string_view(key).substr(0, prefix.size()), prefix))
            continue;
        const char* digits = key.data() + prefix.size();
        long long i = 0;
        auto [ptr, ec] = std::from_chars(digits, key.data() + key.size(), i);
        if (*digits != '0' && ec == std::errc() && ptr == key.data() + key.size() && i > 0) return i;
    }
    return 0;
}

namespace {
// At namespace scope: clang 14 crashes on some of these literals inside the expressions below.
constexpr std::string_view NotFoundText = u8" - Не е намерен !"_cp;
constexpr std::string_view LineText = u8" - ред "_cp;
constexpr std::string_view NotUtf8Text = u8"текстът не е "_cp;
constexpr std::string_view CharacterText = u8"знакът "_cp;
constexpr std::string_view NotInCp1251Text = u8" го няма в Windows-1251"_cp;
}  // namespace

tcfgReader::tcfgReader(std::string FileName, OnEntryEvent OnEntry) {
    const os::FileContent file = os::ReadWholeFile(FileName);
    if (!file.bytes) {
        // A file that is there but cannot be read is as good as missing, but the log says why.
        if (!file.missing) log::LogPair(FileName, file.reason);
        const std::string why = file.missing || file.reason.empty() ? "" : " (" + file.reason + ")";
        throw ConfigFileError(file.missing ? ConfigFileError::Kind::Missing : ConfigFileError::Kind::Unreadable,
                              FileName + std::string(NotFoundText) + why, file.reason);
    }
    try {
        const os::SettingsText decoded = os::DecodeSettingsText(*file.bytes);
        encoding_ = decoded.encoding;
        crLineEnds_ = decoded.crLineEnds;
    } catch (const os::SettingsTextError& e) {
        const std::string line = std::string(LineText) + std::to_string(e.line()) + ": ";
        if (e.character() == 0)
            throw ConfigFileError(
                ConfigFileError::Kind::Encoding,
                FileName + line + std::string(NotUtf8Text) + (os::IsUtf16(e.encoding()) ? "UTF-16" : "UTF-8"));
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(e.character()));
        throw ConfigFileError(ConfigFileError::Kind::Encoding, FileName + line + std::string(CharacterText) + code +
                                                                   std::string(NotInCp1251Text));
    }
    fileName_ = std::move(FileName);
    onEntry_ = std::move(OnEntry);
    try {
        const std::vector<std::string> common = os::ReadProfileStrings(
            fileName_, "Common", {"DefServerIP", "DefDBDir", "ConnectTimeout", "DatabasesAtOnce", "KeepAttachments"});
        defServerIP_ = common[0];
        defDBDir_ = common[1];
        connectTimeout_ = ConnectTimeoutSetting(common[2]);
        databasesAtOnce_ = DatabasesAtOnceSetting(common[3]);
        keepAttachments_ = KeepAttachmentsSetting(common[4]);
    } catch (...) {
        // A value that could not be read keeps its default (empty, or the default timeout).
    }
}

tcfgReader::~tcfgReader() { Clear(); }

void tcfgReader::Clear() { entries_.clear(); }

const tdbRec* tcfgReader::Items(int Index) const {
    if (Index < 0) throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    if (Index > Count() - 1) return nullptr;
    return entries_[static_cast<std::size_t>(Index)].get();
}

void tcfgReader::ReadSection(const std::string& Section) {
    Clear();
    lastSection_ = SectionRead{};
    SectionRead& how = lastSection_;
    how.section = Section;
    const std::vector<std::string> keys = os::ReadProfileKeys(fileName_, Section);
    auto listed = [&](const std::string& key) {
        for (const auto& k : keys)
            if (text::SameTextAscii(k, key)) return true;
        return false;
    };
    // A key the section does not list reads as its default; each read of one that it lists
    // reads the file afresh, so keys that are not there are not asked for.
    auto read = [&](const std::string& key) {
        return listed(key) ? os::ReadProfileString(fileName_, Section, key, "") : std::string();
    };
    how.listed = !keys.empty();
    how.hasNumber = listed("Number");
    how.numberText = read("Number");
    long long n = 0;
    how.numeric = ParseConfigInteger(how.numberText, n);
    how.number = how.numeric ? n : 0;
    if (!how.numeric || n <= 0) return;
    // An entry without a key in the section would be skipped anyway; a large Number must not keep
    // the host busy reading keys that are not there.
    std::set<long long> numbers;
    for (const auto& k : keys)
        if (const long long i = EntryNumberOfKey(k); i > 0 && i <= n) numbers.insert(i);
    for (const long long i : numbers) {
        const std::string suffix = std::to_string(i);
        auto rec = std::make_unique<tdbRec>();
        rec->DBName = read("DBN" + suffix);
        rec->DBCaption = read("Caption" + suffix);
        rec->DBPath = read("ServIP" + suffix) + ":" + read("BaseName" + suffix);
        std::string sys = read("SYSBaseName" + suffix);
        std::size_t at = sys.find('@');
        rec->SysBase = (at == std::string::npos ? sys : sys.substr(at + 1)).substr(0, SysBaseLimit);
        SectionRead::Entry& entry = how.entries.emplace_back();
        entry.i = i;
        for (const auto& [key, value] : {std::pair{"DBN", &rec->DBName}, std::pair{"Caption", &rec->DBCaption}}) {
            if (!value->empty()) continue;
            const std::string name = key + suffix;
            entry.skipped += (entry.skipped.empty() ? "" : " and ") + (listed(name) ? name + " is empty" : "no " + name);
        }
        if (rec->DBName.empty() || rec->DBCaption.empty()) continue;
        entries_.push_back(std::move(rec));
        if (onEntry_) {
            const tdbRec& added = *entries_.back();
            std::string name = added.DBName, caption = added.DBCaption, path = added.DBPath;
            onEntry_(name, caption, path);
        }
    }
}

}  // namespace tav::config
