// The datasets over the cursor: TSimpleDataSet, TSQLQuery, TSQLStoredProc.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/Text.h"
#include "platform/sqlclient/Cursor.h"
#include "platform/sqlclient/SqlClient.h"

namespace tav::sqlclient {

// ---- TSimpleDataSet ----

namespace {
// Values for the markers of a statement: by name when it has :NAME markers, otherwise the
// input parameters in order.
std::vector<const TParam*> ValuesFor(const ParsedSql& parsed, TParams& params) {
    std::vector<const TParam*> values;
    if (!parsed.names.empty()) {
        for (const auto& n : parsed.names) values.push_back(&params.ParamByName(n));
        return values;
    }
    for (int i = 0; i < params.Count(); ++i) {
        const TParam& p = params.Items(i);
        if (p.ParamType() != TParamType::ptOutput && p.ParamType() != TParamType::ptResult) values.push_back(&p);
    }
    return values;
}
}  // namespace

TSimpleDataSet::TSimpleDataSet() = default;
TSimpleDataSet::~TSimpleDataSet() { Close(); }

void TSimpleDataSet::SetCommandText(std::string text) {
    Close();
    commandText_ = std::move(text);
}

namespace {
std::string StatementOf(const std::string& commandText, TCommandType type) {
    return type == TCommandType::ctTable ? "select * from " + commandText : commandText;
}
}  // namespace

void TSimpleDataSet::Prepare() {
    if (active_ || prepared_) return;
    if (connection_ == nullptr) throw Error("The dataset has no connection");
    if (!connection_->Connected()) connection_->Open();
    const std::string text = StatementOf(commandText_, commandType_);
    prepared_ = std::make_unique<Cursor>(*connection_, ParseParams(text).text, text);
}

void TSimpleDataSet::SetActive(bool on) {
    if (on == active_) {
        if (!on) prepared_.reset();
        return;
    }
    if (!on) {
        prepared_.reset();
        cursor_.reset();
        rows_.clear();
        names_.clear();
        types_.clear();
        active_ = false;
        eof_ = false;
        current_ = -1;
        return;
    }
    if (connection_ == nullptr) throw Error("The dataset has no connection");
    if (!connection_->Connected()) connection_->Open();
    const std::string text = StatementOf(commandText_, commandType_);
    const ParsedSql parsed = ParseParams(text);
    std::unique_ptr<Cursor> cursor =
        prepared_ ? std::move(prepared_) : std::make_unique<Cursor>(*connection_, parsed.text, text);
    cursor->SetTrimChar(connection_->session().trimChar);
    cursor->Execute(ValuesFor(parsed, params_));
    names_.clear();
    types_.clear();
    for (int i = 0; i < cursor->ColumnCount(); ++i) {
        names_.push_back(cursor->ColumnName(i));
        types_.push_back(cursor->ColumnType(i));
    }
    cursor_ = std::move(cursor);
    rows_.clear();
    active_ = true;
    // Only the first row now; the rest as they are reached, or all at once without FetchOnDemand.
    if (fetchOnDemand_) {
        FetchOne();
    } else {
        while (FetchOne()) {
        }
    }
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

bool TSimpleDataSet::FetchOne() {
    if (!cursor_) return false;
    if (!cursor_->Fetch()) {
        cursor_.reset();
        return false;
    }
    std::vector<std::optional<std::string>> row;
    row.reserve(names_.size());
    for (int i = 0; i < static_cast<int>(names_.size()); ++i) row.push_back(cursor_->Text(i));
    rows_.push_back(std::move(row));
    return true;
}

int TSimpleDataSet::RecNo() const { return active_ && current_ >= 0 ? current_ + 1 : 0; }

int TSimpleDataSet::MoveBy(int n) {
    int moved = 0;
    if (!active_) return 0;
    while (n > 0) {
        const int before = current_;
        Next();
        if (current_ == before) break;
        ++moved;
        --n;
    }
    while (n < 0 && current_ > 0) {
        --current_;
        eof_ = false;
        --moved;
        ++n;
    }
    return moved;
}

TFieldType TSimpleDataSet::FieldType(int index) const { return types_.at(static_cast<std::size_t>(index)); }
std::string TSimpleDataSet::FieldName(int index) const { return names_.at(static_cast<std::size_t>(index)); }

std::string TSimpleDataSet::FieldText(int index) const {
    if (!active_ || current_ < 0) throw Error("The dataset has no current row");
    const auto& cell = rows_.at(static_cast<std::size_t>(current_)).at(static_cast<std::size_t>(index));
    return cell ? *cell : std::string();
}

bool TSimpleDataSet::FieldIsNull(int index) const {
    if (!active_ || current_ < 0) return true;
    return !rows_.at(static_cast<std::size_t>(current_)).at(static_cast<std::size_t>(index)).has_value();
}

bool TSimpleDataSet::IsEmpty() const { return rows_.empty(); }
bool TSimpleDataSet::Eof() const { return !active_ || eof_; }

void TSimpleDataSet::First() {
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

void TSimpleDataSet::Next() {
    if (!active_ || eof_) return;
    if (current_ + 1 < static_cast<int>(rows_.size()) || FetchOne()) {
        ++current_;
    } else {
        eof_ = true;
    }
}

// ---- TSQLQuery ----

TSQLQuery::TSQLQuery() = default;
TSQLQuery::~TSQLQuery() { Close(); }

void TSQLQuery::SetSQL(std::string text) {
    Close();
    sql_ = std::move(text);
    ParsedSql parsed = ParseParams(sql_);
    serverSql_ = std::move(parsed.text);
    TParams fresh;
    markers_.clear();
    for (const auto& n : parsed.names) {
        TParam* p = fresh.FindParam(n);
        if (p == nullptr) p = &fresh.CreateParam(TFieldType::ftUnknown, n, TParamType::ptInput);
        markers_.push_back(p->Index());
    }
    params_ = fresh;
}

void TSQLQuery::Prepare() {
    if (cursor_) return;
    if (connection_ == nullptr) throw Error("The query has no connection");
    if (!connection_->Connected()) connection_->Open();
    if (sql_.empty()) throw Error("The query has no statement text");
    cursor_ = std::make_unique<Cursor>(*connection_, serverSql_, sql_);
    cursor_->SetTrimChar(connection_->session().trimChar);
}

void TSQLQuery::ExecSQL() {
    Prepare();
    std::vector<const TParam*> values;
    for (int m : markers_) values.push_back(&params_.Items(m));
    cursor_->Execute(values);
    if (cursor_->IsProcedure()) {
        for (int i = 0; i < cursor_->ColumnCount(); ++i) {
            const std::string name = cursor_->ColumnName(i);
            TParam* p = params_.FindParam(name);
            if (p == nullptr) p = &params_.CreateParam(cursor_->ColumnType(i), name, TParamType::ptOutput);
            p->SetValue(cursor_->Value(i));
        }
    }
    cursor_->CloseCursor();
}

void TSQLQuery::ExecSQLDirect() {
    if (connection_ == nullptr) throw Error("The query has no connection");
    if (!connection_->Connected()) connection_->Open();
    if (sql_.empty()) throw Error("The query has no statement text");
    connection_->ExecuteDirect(sql_);
}

void TSQLQuery::Close() { cursor_.reset(); }

// ---- TSQLStoredProc ----

TSQLStoredProc::TSQLStoredProc() = default;
TSQLStoredProc::~TSQLStoredProc() { Close(); }

void TSQLStoredProc::SetStoredProcName(std::string name) {
    Close();
    name_ = std::move(name);
    prepared_ = false;
    params_.Clear();
}

namespace {
TFieldType FromSystemType(int type, int scale, int subType) {
    switch (type) {
        case 7: return scale < 0 ? TFieldType::ftBCD : TFieldType::ftSmallint;
        case 8: return scale < 0 ? TFieldType::ftBCD : TFieldType::ftInteger;
        case 16: return scale < 0 ? TFieldType::ftBCD : TFieldType::ftLargeint;
        case 10:
        case 11:
        case 27: return TFieldType::ftFloat;
        case 12: return TFieldType::ftDate;
        case 13: return TFieldType::ftTime;
        case 35: return TFieldType::ftDateTime;
        case 14: return TFieldType::ftFixedChar;
        case 37: return TFieldType::ftString;
        case 261: return subType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
        default: return TFieldType::ftUnknown;
    }
}

}  // namespace

void TSQLStoredProc::Prepare() {
    if (prepared_) return;
    if (connection_ == nullptr) throw Error("The stored procedure has no connection");
    if (!connection_->Connected()) connection_->Open();
    std::string upper = name_;
    std::transform(upper.begin(), upper.end(), upper.begin(), text::UpperAscii);
    // The name becomes part of a statement: only a plain identifier is taken.
    const bool plain = !upper.empty() && upper.size() <= 63 && std::all_of(upper.begin(), upper.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    });
    if (!plain) throw Error("Invalid stored procedure name: " + name_);

    TParams key;
    key.CreateParam(TFieldType::ftString, "NAME", TParamType::ptInput).SetAsString(upper);
    const std::vector<const TParam*> keyValue{&key.Items(0)};
    {
        Cursor exists(*connection_, "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?", "RDB$PROCEDURES");
        exists.Execute(keyValue);
        if (!exists.Fetch() || exists.Text(0).value_or("0") == "0") throw Error("Stored procedure " + name_ + " not found");
        exists.CloseCursor();
    }
    TParams found;
    std::vector<int> inputs, outputs;
    {
        Cursor list(*connection_,
                    "SELECT P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, F.RDB$FIELD_TYPE, F.RDB$FIELD_SCALE, "
                    "F.RDB$FIELD_SUB_TYPE FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                    "P.RDB$FIELD_SOURCE WHERE P.RDB$PROCEDURE_NAME = ? ORDER BY P.RDB$PARAMETER_TYPE, "
                    "P.RDB$PARAMETER_NUMBER",
                    "RDB$PROCEDURE_PARAMETERS");
        list.Execute(keyValue);
        while (list.Fetch()) {
            const std::string pname(text::TrimRight(list.Text(0).value_or("")));
            const bool out = list.Text(1).value_or("0") == "1";
            const TFieldType t = FromSystemType(std::stoi(list.Text(2).value_or("0")), std::stoi(list.Text(3).value_or("0")),
                                                std::stoi(list.Text(4).value_or("0")));
            TParam& p = found.CreateParam(t, pname, out ? TParamType::ptOutput : TParamType::ptInput);
            (out ? outputs : inputs).push_back(p.Index());
        }
    }
    std::string sql = "EXECUTE PROCEDURE " + upper;
    if (!inputs.empty()) {
        sql += " (";
        for (std::size_t i = 0; i < inputs.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";
    }
    cursor_ = std::make_unique<Cursor>(*connection_, sql, sql);
    cursor_->SetTrimChar(connection_->session().trimChar);
    params_ = found;
    inputs_ = std::move(inputs);
    outputs_ = std::move(outputs);
    prepared_ = true;
}

void TSQLStoredProc::ExecProc() {
    Prepare();
    if (!cursor_) throw Error("The stored procedure is not prepared");
    std::vector<const TParam*> values;
    for (int i : inputs_) values.push_back(&params_.Items(i));
    cursor_->Execute(values);
    const int n = std::min<int>(cursor_->ColumnCount(), static_cast<int>(outputs_.size()));
    for (int k = 0; k < n; ++k) params_.Items(outputs_[static_cast<std::size_t>(k)]).SetValue(cursor_->Value(k));
}

void TSQLStoredProc::Close() {
    cursor_.reset();
    prepared_ = false;
}


}  // namespace tav::sqlclient
