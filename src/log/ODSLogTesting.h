#pragma once
// For tests only: receive every finished line (in addition to the chosen sink), and put the log
// back into its freshly loaded state.
#include <functional>
#include <string>

namespace tav::log::testing {

using LineCapture = std::function<void(const std::string& line)>;
void SetLineCapture(LineCapture capture);
void Reset();

}  // namespace tav::log::testing
