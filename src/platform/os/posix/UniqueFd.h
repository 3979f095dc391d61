#pragma once
// The one owner of a POSIX file descriptor.
#include <unistd.h>

#include "platform/UniqueHandle.h"

namespace tav::os {

struct FdTraits {
    using pointer = int;
    static constexpr int Invalid() noexcept { return -1; }
    static void Close(int fd) noexcept { ::close(fd); }
};
using UniqueFd = UniqueHandle<FdTraits>;

}  // namespace tav::os
