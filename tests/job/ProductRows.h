#pragma once

#include "job/TProduct.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace dodediz::test {

// A product as a value that tables of cases compare and print.
struct TProductRow {
    std::string Name;
    std::string Id;
    double Amount;
    bool operator==(const TProductRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TProductRow& row)
{
    return out << '{' << row.Name << '|' << row.Id << '|' << row.Amount << '}';
}

inline std::vector<TProductRow> Rows(const std::vector<std::unique_ptr<TProduct>>& products)
{
    std::vector<TProductRow> rows;
    for (const auto& p : products)
        rows.push_back({ p->GetName(), p->GetId(), p->GetAmount() });
    return rows;
}

} // namespace dodediz::test
