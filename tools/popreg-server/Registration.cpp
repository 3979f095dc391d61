// The server's class entry, through the platform layer's registration code on both systems.
#include <cstdio>
#include <string>

#include "Host.h"
#include "platform/com/Com.h"

namespace popreg {

namespace {
// The platform layer's registration code keeps the registry format in one place; the GUID
// crosses by its text form, so the server itself needs only the public header.
tav::com::CLSID Internal(const TavGUID& g) {
    tav::com::CLSID c{};
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    tav::com::GuidFromString(text, c);
    return c;
}
std::string Utf8(const std::filesystem::path& p) {
    auto s = p.u8string();
    return std::string(s.begin(), s.end());
}
}  // namespace

TavHRESULT Register(const char* progId, const TavGUID& clsid, const std::filesystem::path& module) {
    return tav::com::RegisterInprocServer(progId, Internal(clsid), Utf8(module));
}

TavHRESULT Unregister(const char* progId, const TavGUID& clsid) {
    return tav::com::UnregisterInprocServer(progId, Internal(clsid));
}

}  // namespace popreg
