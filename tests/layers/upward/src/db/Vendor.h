#pragma once
// The vendor header outside the SQL client: the check must name this line.
#include <ibase.h>
