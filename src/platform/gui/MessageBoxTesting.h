#pragma once
// For tests only: messages go to the hook instead of a modal box.
#include <functional>
#include <string>

namespace tav::gui::testing {

using MessageHook = std::function<void(const std::string& text)>;
void SetMessageHook(MessageHook hook);

}  // namespace tav::gui::testing
