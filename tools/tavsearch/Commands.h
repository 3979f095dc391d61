#pragma once
#include <string>
#include <vector>

namespace tavsearch {

// Options of the form --name value; false with a message when one is unknown or lacks its value.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                  const std::vector<std::string>& flags, std::vector<std::pair<std::string, std::string>>& out);

int EncodeCredentialCommand(const std::vector<std::string>& args);
int SearchCommand(const std::vector<std::string>& args, bool choose);
int DoctorCommand(const std::vector<std::string>& args);

}  // namespace tavsearch
