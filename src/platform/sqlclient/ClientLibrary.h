#pragma once
// Which files stand for a VendorLib name on this system, tried in order.
#include <string>
#include <vector>

namespace tav::sqlclient {
std::vector<std::string> ClientLibraryCandidates(const std::string& vendorLib);
// Runs `handler` when the process ends, before every exit handler the client registered when it
// was loaded (this is called right after that) and before those registered earlier; also when
// this library is unloaded first. At most four.
void AtProcessEnd(void (*handler)());
}
