#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz::encrypt {

// One "-----BEGIN LABEL-----" ... "-----END LABEL-----" block of a PEM file.
struct TPemBlock {
    std::string Label;
    // Header lines such as "Proc-Type: 4,ENCRYPTED" (an encrypted key in the
    // old format): such a block is not plain base64 of its DER.
    bool HasHeaders = false;
    // The decoded bytes; nothing when the base64 text is broken or the end
    // line is missing.
    std::optional<std::string> Der;
};

// True when the text holds a PEM begin line at all (a file without one is
// read as DER).
bool HasPemBeginLine(std::string_view text);

// The PEM blocks of a text, in order; text between blocks is skipped, as
// PEM readers do.
std::vector<TPemBlock> ReadPemBlocks(std::string_view text);

// The PEM text of `der` under `label`, 64 base64 characters a line.
std::string PemText(std::string_view label, std::string_view der);

} // namespace dodediz::encrypt
