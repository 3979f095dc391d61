#include <cstdio>

#include "tools/tavsearch/Commands.h"

namespace tavsearch {

int DoctorCommand(const std::vector<std::string>&) {
    std::fputs("tavsearch: doctor is not available yet\n", stderr);
    return 2;
}

}  // namespace tavsearch
