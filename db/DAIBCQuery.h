// The query of the batch run: a dataset whose default-value cache is off.
#pragma once

#include "db/DAIBCDataSet.h"

namespace orbisal::db {

class TkavDAQuery : public TkavDADataset {
public:
    TkavDAQuery() {
        Options.DefaultValues = false;
        DefaultValuesKav = false;
    }
};

}  // namespace orbisal::db
