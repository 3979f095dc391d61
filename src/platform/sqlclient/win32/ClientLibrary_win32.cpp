#include "platform/data/Text.h"
#include "platform/sqlclient/ClientLibrary.h"

namespace tav::sqlclient {

// A Firebird installation without the InterBase compatibility copy has only fbclient.dll.
std::vector<std::string> ClientLibraryCandidates(const std::string& vendorLib) {
    if (text::SameTextAscii(vendorLib, "gds32.dll")) return {vendorLib, "fbclient.dll"};
    return {vendorLib};
}

}  // namespace tav::sqlclient
