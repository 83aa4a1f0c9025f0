#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dodediz {

// Headers the seller names for the three columns (dodediz-job import
// --columns name=HEADER,id=HEADER,amount=HEADER); empty: found by name.
struct TSheetColumnChoice {
    std::string Name;
    std::string Id;
    std::string Amount;
};

// The columns of a sheet that matter, found by the names that shop systems,
// marketplaces and spreadsheets give them, compared without case, blanks
// and decorations (" *", " #", "(en-gb)", a leading "!").
struct TSheetColumns {
    static constexpr std::size_t None = static_cast<std::size_t>(-1);

    std::size_t Name = None;
    std::size_t Amount = None;
    // The id columns present, the seller's own code first (SKU, reference,
    // product code, model); a row whose first is empty takes the next that
    // is not, then the fallback, then a shop's internal number (Internal).
    // Of a name the header repeats, the first four columns of each kind.
    std::vector<std::size_t> Ids;
    std::vector<std::size_t> Internal;
    // The shop's own key for the row or its product (a token, a handle):
    // an id when a row has no other.
    std::size_t Fallback = None;
    // What ties a variant to its product: a handle column on every row of
    // the product, or a parent column on its variants naming the product's
    // row by its id, and a column that says whether a row is a product, a
    // variation or a group.
    std::size_t Group = None;
    std::size_t Parent = None;
    std::size_t Kind = None;
    // The variant's option values (colour, size), in their order: the
    // first ten columns.
    std::vector<std::size_t> Options;

    bool IsHeader() const { return Name != None && Amount != None; }
};

// The columns of a header row. A choice that names no header of the row
// fails with EDodedizError "no column is called ...".
TSheetColumns FindSheetColumns(const std::vector<std::string>& header, const TSheetColumnChoice& choice);

} // namespace dodediz
