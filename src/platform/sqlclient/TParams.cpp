#include <cstdio>

#include "platform/Error.h"
#include "platform/data/Text.h"
#include "platform/sqlclient/SqlClient.h"

namespace tav::sqlclient {

std::string TParam::AsString() const {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.15g", v);
            return buf;
        }
    };
    return std::visit(Visitor{}, value_);
}

int TParam::Index() const { return owner_ ? owner_->IndexOf(this) : -1; }

TParam& TParams::Items(int index) {
    if (index < 0 || index >= Count()) throw Error("Parameter index out of range: " + std::to_string(index));
    return *items_[static_cast<std::size_t>(index)];
}

const TParam& TParams::Items(int index) const { return const_cast<TParams*>(this)->Items(index); }

TParam* TParams::FindParam(std::string_view name) {
    for (auto& p : items_)
        if (text::SameTextAscii(p->Name(), name)) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) {
    TParam* p = FindParam(name);
    if (p == nullptr) throw Error("Parameter '" + std::string(name) + "' not found");
    return *p;
}

TParam& TParams::CreateParam(TFieldType dataType, std::string name, TParamType paramType) {
    items_.push_back(std::make_unique<TParam>(this, dataType, std::move(name), paramType));
    return *items_.back();
}

void TParams::Assign(const TParams& source) {
    std::vector<std::unique_ptr<TParam>> copy;
    copy.reserve(source.items_.size());
    for (const auto& p : source.items_) {
        copy.push_back(std::make_unique<TParam>(this, p->DataType(), p->Name(), p->ParamType()));
        copy.back()->SetValue(p->Value());
    }
    items_ = std::move(copy);
}

int TParams::IndexOf(const TParam* p) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == p) return static_cast<int>(i);
    return -1;
}

ParsedSql ParseParams(std::string_view sql) {
    ParsedSql out;
    out.text.reserve(sql.size());
    auto isNameChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    std::size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // A quoted text (in dialect 1 both quotes make a string) is copied as it stands.
            std::size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = j < sql.size() ? j + 1 : j;
            out.text.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            std::size_t j = sql.find('\n', i);
            j = j == std::string_view::npos ? sql.size() : j;
            out.text.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            std::size_t j = sql.find("*/", i + 2);
            j = j == std::string_view::npos ? sql.size() : j + 2;
            out.text.append(sql.substr(i, j - i));
            i = j;
        } else if (c == ':' && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            std::size_t j = i + 1;
            while (j < sql.size() && isNameChar(sql[j])) ++j;
            out.names.emplace_back(sql.substr(i + 1, j - i - 1));
            out.text += '?';
            i = j;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

}  // namespace tav::sqlclient
