#pragma once
// The class registry file of the POSIX runtime: an INI file with one section per ProgID naming
// its class, and one section per class naming its server module:
//
//   [PopReg.PersonInfo]
//   CLSID={B8B2B5D9-D4BB-458D-861F-1136D00291A7}
//
//   [CLSID\{B8B2B5D9-D4BB-458D-861F-1136D00291A7}]
//   InprocServer32=/opt/popreg/libpopreg-server.so
//
// It lies at $TAV_COM_REGISTRY, else $XDG_CONFIG_HOME/tavsearch/com-registry.ini, else
// $HOME/.config/tavsearch/com-registry.ini.
#include <optional>
#include <string>
#include <vector>

#include "platform/com/Com.h"

namespace tav::com::registry {

std::string FilePath();
std::optional<CLSID> ClassOfProgId(const std::string& progId);
std::optional<std::string> ServerOfClass(const CLSID& clsid);
// Every class registry file the environment or a user's default may hold a registration in.
std::vector<std::string> CandidateFiles();

}  // namespace tav::com::registry
