#pragma once
#include "platform/data/TDataSet.h"

namespace tav::data {

// Links a view to a data set.
struct TDataSource {
    TDataSet* DataSet = nullptr;
};

}  // namespace tav::data
