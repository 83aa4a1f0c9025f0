/*
 * Appends one field to a CSV line, unchanged where it can stand bare, otherwise quoted by libcsv.
 */
#include "job/CsvField.h"

#include "base/AsciiText.h"

#include <csv.h>

namespace dodediz {

void AppendCsvField(std::string& out, std::string_view field)
{
    // Blanks at either end need quotes because libcsv's parser strips them from unquoted fields.
    const bool needsQuotes = field.find_first_of(",\"\r\n") != std::string_view::npos
        || (!field.empty() && (IsBlankOrControl(field.front()) || IsBlankOrControl(field.back())));
    if (!needsQuotes) {
        out.append(field);
        return;
    }
    const std::size_t at = out.size();
    // At most every byte doubled, and the two enclosing quotes.
    out.resize(at + 2 * field.size() + 2);
    const std::size_t written = csv_write(out.data() + at, out.size() - at, field.data(), field.size());
    // Drops the unused reserve: a"b reserves 8 bytes but becomes "a""b", which takes 6.
    out.resize(at + written);
}

} // namespace dodediz
