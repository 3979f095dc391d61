#include "platform/data/Text.h"
#include "platform/sqlclient/ClientLibrary.h"

namespace tav::sqlclient {

// A Firebird installation without the InterBase compatibility copy has only fbclient.dll.
std::vector<std::string> ClientLibraryCandidates(const std::string& vendorLib) {
    if (text::SameTextAscii(vendorLib, "gds32.dll")) return {vendorLib, "fbclient.dll"};
    return {vendorLib};
}

// Nothing to do: ExitProcess ends every other thread before any DLL hears of the end, so no call
// of ours is under way when the client's DLL finalises itself; and a wait here would hold the
// loader's lock.
void AtProcessEnd(void (*)()) {}

}  // namespace tav::sqlclient
