#pragma once
// The number of the extension in a record, as the tables hold it now (empty
// when the record holds none).
#include <string>

#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/table_registry.h"

namespace pbx::test {

inline std::string ExtensionNumber(const TTableRegistry& tables, int record) {
    std::string number;
    tables.ExtParameters->GetExtNumber(*tables.FlexNumber, record, number);
    return number;
}

}  // namespace pbx::test
