#pragma once
// A source that reaches up into the library state: the check must name this line.
#include "api/Library.h"
