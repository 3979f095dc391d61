#pragma once
// The configuration file TavCfg.ini beside the library: section Common and one section per
// application with numbered database entries.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/os/SettingsText.h"

namespace tav::config {

struct tdbRec {
    std::string DBName;
    std::string DBCaption;
    std::string DBPath;   // server ":" path
    std::string SysBase;  // part of SYSBaseName after its first "@", at most 999 characters
};

// Called once for each entry added; it gets copies, so a change does not reach the entry.
using OnEntryEvent = std::function<void(std::string& DBName, std::string& DBCaption, std::string& DBPath)>;

inline constexpr std::size_t SysBaseLimit = 999;
inline constexpr const char* ConfigFileName = "TavCfg.ini";
// Seconds a database attachment may take until the server has answered the connect request.
// The cap is the client's own default: a hung server must not hold the host longer than that.
inline constexpr int DefaultConnectTimeout = 15;
inline constexpr int MaxConnectTimeout = 180;
// How many databases a search asks at once. 1 asks them one after the other on the calling
// thread, for a client that must not be called from several threads or a server whose licence
// counts simultaneous attachments.
inline constexpr int DefaultDatabasesAtOnce = 16;
inline constexpr int MaxDatabasesAtOnce = 64;
// Seconds a database's attachment is kept open after a lookup, for the next one on the same
// database and log-in; 0 keeps none, each lookup attaching afresh. A kept attachment counts
// against a server whose licence counts attachments.
inline constexpr int DefaultKeepAttachments = 60;
inline constexpr int MaxKeepAttachments = 3600;

// The configuration file's path: the library module's directory followed by TavCfg.ini.
std::string ConfigFilePath();

// The sections the library reads, and the keys of Common that the reader takes (the log-in's
// three are read by the credentials, db/pwdconsts).
inline constexpr const char* KnownSections[] = {"Common", "Documents", "Properties"};
inline constexpr const char* CommonKeys[] = {"DefServerIP", "DefDBDir", "ConnectTimeout", "DatabasesAtOnce",
                                             "KeepAttachments"};
// The keys of a database entry, each followed by its number i.
inline constexpr const char* EntryKeys[] = {"DBN", "Caption", "ServIP", "BaseName", "SYSBaseName"};
// The i of an entry key as the reader names its keys (decimal without leading zeros), or 0
// when the key is no entry key.
long long EntryNumberOfKey(const std::string& key);

// "[Section] of TavCfg.ini is missing", with a section of the file that is likely it misspelt,
// or empty when the file has the section.
std::string MissingSection(const std::string& file, const std::string& section);

// How the last ReadSection took its section, entry by entry, for a check of the file that must
// not disagree with the reader.
struct SectionRead {
    std::string section;
    bool listed = false;       // the section has a key
    bool hasNumber = false;    // it has the key Number
    std::string numberText;    // its value
    long long number = 0;      // 0 when it is no number
    bool numeric = false;
    struct Entry {
        long long i = 0;
        std::string skipped;  // why it was not taken ("no DBN2", "Caption2 is empty"); empty: taken
    };
    // The entries 1 to Number that have a key in the section, in order; the others are skipped
    // without a word.
    std::vector<Entry> entries;
};

// The configuration file could not be taken: missing, unreadable (the system's reason kept), or
// written in UTF-8 with a character that Windows-1251 lacks.
class ConfigFileError : public Error {
public:
    enum class Kind { Missing, Unreadable, Encoding };
    ConfigFileError(Kind kind, const std::string& message, std::string reason = {})
        : Error(message), kind_(kind), reason_(std::move(reason)) {}
    Kind kind() const noexcept { return kind_; }
    // The system's reason for an unreadable file.
    const std::string& reason() const noexcept { return reason_; }

private:
    Kind kind_;
    std::string reason_;
};

class tcfgReader {
public:
    // Raises ConfigFileError "<FileName> - Не е намерен !" when no file is at FileName, the same
    // followed by the system's reason in brackets when one is there that cannot be read (the
    // reason goes to the event log too), and one naming the line of a character that
    // Windows-1251 lacks.
    explicit tcfgReader(std::string FileName, OnEntryEvent OnEntry = nullptr);
    ~tcfgReader();
    tcfgReader(const tcfgReader&) = delete;
    tcfgReader& operator=(const tcfgReader&) = delete;

    void ReadSection(const std::string& Section);
    int Count() const { return static_cast<int>(entries_.size()); }
    // The entry at Index, or nullptr past the last one; valid until the next ReadSection or Clear.
    const tdbRec* Items(int Index) const;
    void Clear();

    const std::string& FileName() const { return fileName_; }
    const std::string& DefServerIP() const { return defServerIP_; }
    const std::string& DefDBDir() const { return defDBDir_; }
    // ConnectTimeout of Common: 1 to MaxConnectTimeout seconds; missing, not a number, zero or
    // negative gives DefaultConnectTimeout, more than the cap gives the cap.
    int ConnectTimeout() const { return connectTimeout_; }
    // DatabasesAtOnce of Common: 1 to MaxDatabasesAtOnce; missing, not a number, zero or
    // negative gives DefaultDatabasesAtOnce, more than the cap gives the cap.
    int DatabasesAtOnce() const { return databasesAtOnce_; }
    // KeepAttachments of Common: 0 to MaxKeepAttachments seconds; missing, not a number or
    // negative gives DefaultKeepAttachments, more than the cap gives the cap.
    int KeepAttachments() const { return keepAttachments_; }
    // The encoding the file was written in, and whether a line ends with a CR alone.
    os::TextEncoding Encoding() const { return encoding_; }
    bool CrLineEnds() const { return crLineEnds_; }
    // How the last ReadSection took its section.
    const SectionRead& LastSection() const { return lastSection_; }

private:
    std::string fileName_;
    OnEntryEvent onEntry_;
    std::vector<std::unique_ptr<tdbRec>> entries_;
    std::string defServerIP_;
    std::string defDBDir_;
    int connectTimeout_ = DefaultConnectTimeout;
    int databasesAtOnce_ = DefaultDatabasesAtOnce;
    int keepAttachments_ = DefaultKeepAttachments;
    os::TextEncoding encoding_ = os::TextEncoding::Windows1251;
    bool crLineEnds_ = false;
    SectionRead lastSection_;
};

// Integer in decimal, or hexadecimal after 0x or 0X; false when it is not one.
bool ParseConfigInteger(const std::string& text, long long& value);

// A ConnectTimeout value as the reader takes it (see tcfgReader::ConnectTimeout).
int ConnectTimeoutSetting(const std::string& text);
// A DatabasesAtOnce value as the reader takes it (see tcfgReader::DatabasesAtOnce).
int DatabasesAtOnceSetting(const std::string& text);
// A KeepAttachments value as the reader takes it (see tcfgReader::KeepAttachments).
int KeepAttachmentsSetting(const std::string& text);

}  // namespace tav::config
