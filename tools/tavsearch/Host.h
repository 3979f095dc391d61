#pragma once
// The library loaded the way a host loads it, with its four exports.
#include <array>
#include <string>

#include "TavSearchCorresp.h"
#include "platform/os/DynamicLibrary.h"

namespace tavsearch {

inline constexpr std::array<const char*, 11> FieldNames = {
    "COR_NAME", "COR_CITY", "COR_ADDR", "COR_PHONE", "COR_MOBPHONE", "COR_EMAIL",
    "COR_PASPDATA", "COR_MOLNAME", "COR_PCODE", "CORLKDATE", "CORLKOBL"};

class LibraryHost {
public:
    // Loads the library from path, or from beside this program when path is empty; raises
    // tav::Error with the reason when it cannot.
    explicit LibraryHost(const std::string& path);
    const std::string& Path() const { return path_; }
    const tav::os::DynamicLibrary& Library() const { return lib_; }

    decltype(&::InitSearchDLL) Init = nullptr;
    decltype(&::DeinitSearchDLL) Deinit = nullptr;
    decltype(&::SearchCorespondent) Search = nullptr;
    decltype(&::ChooseCorespondent) Choose = nullptr;

private:
    std::string path_;
    tav::os::DynamicLibrary lib_;
};

std::string DefaultLibraryPath();

}  // namespace tavsearch
