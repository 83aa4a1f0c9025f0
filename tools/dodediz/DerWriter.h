#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dodediz::encrypt::der {

// A DER element: tag, length in its shortest form, contents.
std::string Tlv(unsigned char tag, std::string_view contents);

// The contents joined in order.
std::string Concat(std::initializer_list<std::string_view> parts);

// A DER SET OF: the elements sorted by their encodings, as DER requires.
std::string SetOf(unsigned char tag, std::vector<std::string> elements);

// An OBJECT IDENTIFIER from its encoded contents, e.g. "\x2A\x86\x48...".
std::string ObjectId(std::string_view contents);

// An AlgorithmIdentifier with NULL parameters.
std::string AlgorithmWithNull(std::string_view oidContents);

// A non-negative INTEGER from a small number.
std::string SmallInteger(unsigned value);

} // namespace dodediz::encrypt::der
