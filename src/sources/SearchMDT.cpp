#include "sources/SearchMDT.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "config/Ucfgreader.h"
#include "log/ODSLog.h"
#include "platform/Error.h"
#include "platform/localsql/TQuery.h"
#include "platform/localsql/TableMemory.h"
#include "platform/os/NativePath.h"
#include "sources/SourceFailure.h"
#include "sources/strAndcode.h"

namespace tav::sources {
namespace {

constexpr record::SourceCode TaxesSource = 4;

constexpr std::string_view ByTaxpayer =
    "select IMEFP COR_NAME, ADRF2 COR_CITY, ADRF1 COR_ADDR, TELF COR_PHONE, \" \" COR_MOBPHONE, "
    "\" \" COR_EMAIL, \" \" COR_PASPDATA, PRF COR_MOLNAME, PK COR_PCODE   from RBR where EKP %s %s";
constexpr std::string_view ByRepresentative =
    "select distinct PRF COR_NAME, \" \" COR_CITY, \" \" COR_ADDR, \" \" COR_PHONE, \" \" COR_MOBPHONE, "
    "\" \" COR_EMAIL, \" \" COR_PASPDATA, \" \" COR_MOLNAME, \" \" COR_PCODE   from RBR where EGNP %s %s";

// Sets the statement, logs its text as the query gives it back, and opens it; true with a row.
// A damaged register is read as its header says, but said so: the table once per search, the
// compared column with each statement.
bool Run(localsql::TQuery& query, std::string_view pattern, std::string_view op, std::string_view quoted,
         bool first) {
    query.SQL.SetText(FormatText(pattern, {op, quoted}));
    log::LogMessage(query.SQL.Text());
    query.Open();
    if (first && query.TableWarning()) log::LogMessage(*query.TableWarning());
    if (query.ConditionWarning()) log::LogMessage(*query.ConditionWarning());
    return !query.IsEmpty();
}

// Where the folder of the register was to come from, for the reason of a register not found: a
// DefDBDir that is empty or relative leads to the current folder of whatever program searches.
std::string WhereDefDBDirLeads(const std::string& configFile, const std::string& dir) {
    if (std::string missing = config::MissingSection(configFile, "Common"); !missing.empty())
        return " (DefDBDir of [Common]: " + missing + ")";
    const std::filesystem::path native(os::ToNativePath(dir));
    if (!dir.empty() && native.is_absolute()) return " (DefDBDir of [Common])";
    std::error_code ec;
    const std::string now = os::FromNativePath(std::filesystem::current_path(ec).native());
    return " (DefDBDir of [Common] is " + std::string(dir.empty() ? "empty" : "relative") +
           ": the current folder of this program, " + now + ")";
}

}  // namespace

bool SearchMDT(const std::string& configFile, const char* number, record::BaseBuffers buffers,
               record::MatchIndex matchIndex, record::FoundCallback callback, record::ResultTable* table) {
    bool result = false;
    log::LogAction("SearchMDT", 1);
    try {
        // Declared in this order so the reader goes before the query, on every way out.
        std::unique_ptr<localsql::TQuery> query;
        std::unique_ptr<config::tcfgReader> reader;

        reader = std::make_unique<config::tcfgReader>(configFile);
        const std::string dir = reader->DefDBDir();
        const localsql::FoundEntry registerFile = localsql::FindEntryIgnoringCase(dir + "RBR.DBF");
        if (registerFile.kind == localsql::EntryKind::Directory) {
            const std::string why = "File " + registerFile.path + " is a directory, not a dBASE table";
            log::LogMessage(why);
            LogSourceFailure(TaxesSource, why);
            return false;
        }
        if (registerFile.kind != localsql::EntryKind::File) {
            const std::string why = "File " + dir + "RBR.DBF not found";
            log::LogMessage(why);
            LogSourceFailure(TaxesSource, why + WhereDefDBDirLeads(configFile, dir));
            return false;
        }
        query = std::make_unique<localsql::TQuery>();
        query->DatabaseName = dir;
        // Both statements compare these: a number found nowhere then costs one read of the
        // register, and a search of an unchanged register reads only what it delivers.
        query->KeyColumns = {"EKP", "EGNP"};
        const std::string_view op = record::MatchOperator(matchIndex);
        const std::string quoted = record::QuoteNumber(number != nullptr ? number : "");

        if (Run(*query, ByTaxpayer, op, quoted, true)) {
            log::LogMessage("Found");
            record::CopyRecordToBuffers(*query, buffers, table, TaxesSource, callback);
            result = true;
            return result;
        }
        query->Close();
        if (Run(*query, ByRepresentative, op, quoted, false)) {
            log::LogMessage("Found");
            record::CopyRecordToBuffers(*query, buffers, table, TaxesSource, callback);
            result = true;
        }
    } catch (const std::exception& e) {
        log::LogException("SearchOldMDT", e);
        LogSourceFailure(TaxesSource, e);
        result = false;
    } catch (...) {
        log::LogException("SearchOldMDT", Error("Unknown error"));
        LogSourceFailure(TaxesSource, "Unknown error");
        result = false;
    }
    return result;
}

bool SearchMDT(const char* number, record::BaseBuffers buffers, record::MatchIndex matchIndex,
               record::FoundCallback callback, record::ResultTable* table) {
    return SearchMDT(config::ConfigFilePath(), number, buffers, matchIndex, callback, table);
}

void ForgetTaxesRegister() { localsql::TableMemory::Instance().Forget(); }

}  // namespace tav::sources
