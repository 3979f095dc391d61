#include <cstdlib>

#include "platform/data/Text.h"
#include "platform/sqlclient/ClientLibrary.h"

namespace tav::sqlclient {

// The profile names the Windows client; here the Firebird client stands in for it.
std::vector<std::string> ClientLibraryCandidates(const std::string& vendorLib) {
    if (text::SameTextAscii(vendorLib, "gds32.dll") || text::SameTextAscii(vendorLib, "fbclient.dll"))
        return {"libfbclient.so.2"};
    return {vendorLib};
}

// A shared object's atexit handler is also run when the object is unloaded, before its code goes.
void AtProcessEnd(void (*handler)()) { (void)std::atexit(handler); }

}  // namespace tav::sqlclient
