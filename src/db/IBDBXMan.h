#pragma once
// The manager for the InterBase databases of the documents and properties applications.
#include "db/DBXMan.h"

namespace tav::db {

class TIBDBXMan : public tDBXMan {
public:
    // Opens the connection; the connection's error leaves the constructor.
    TIBDBXMan(const std::string& Database, const std::string& UserName, const std::string& Password);

    void SetDialectTexts() override;
    std::string BetweenCondition(const std::string& Field, const std::string& Low, const std::string& High) override;
    std::unique_ptr<data::TStringList> GetConnectionParams() override;

    const std::string& SysDateText() const { return FSysDateText; }
    const std::string& ParamPrefix() const { return FParamPrefix; }
};

}  // namespace tav::db
