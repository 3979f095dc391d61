#pragma once
// Which files stand for a VendorLib name on this system, tried in order.
#include <string>
#include <vector>

namespace tav::sqlclient {
std::vector<std::string> ClientLibraryCandidates(const std::string& vendorLib);
}
