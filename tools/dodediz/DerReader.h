#pragma once

#include <optional>
#include <string_view>

namespace dodediz::encrypt {

// One DER element as it lies in its buffer.
struct TDerElement {
    unsigned char Tag = 0;
    std::string_view Contents;
    std::string_view Encoding; // tag, length and contents together
};

// Reads DER elements one after another. Only plain DER is accepted: one-byte
// tags and definite lengths in their shortest form. Anything else fails, and
// the caller leaves such a file to the crypto library's general decoders.
class TDerReader {
public:
    explicit TDerReader(std::string_view bytes)
        : FRest(bytes)
    {
    }

    bool AtEnd() const { return FRest.empty(); }

    // The tag of the next element, if there is one.
    std::optional<unsigned char> PeekTag() const;

    // The next element, whatever its tag.
    std::optional<TDerElement> Next();

    // The next element if it is well formed and carries `tag`; otherwise
    // nothing, and the reader does not move.
    std::optional<TDerElement> Next(unsigned char tag);

private:
    std::string_view FRest;
};

// Tags used by the certificates, keys and messages of a button.
namespace der {
constexpr unsigned char Integer = 0x02;
constexpr unsigned char BitString = 0x03;
constexpr unsigned char OctetString = 0x04;
constexpr unsigned char Null = 0x05;
constexpr unsigned char Oid = 0x06;
constexpr unsigned char UtcTime = 0x17;
constexpr unsigned char GeneralizedTime = 0x18;
constexpr unsigned char Sequence = 0x30;
constexpr unsigned char Set = 0x31;
constexpr unsigned char Context0 = 0xA0; // [0], constructed
constexpr unsigned char Context1 = 0xA1; // [1], constructed
constexpr unsigned char Context0Primitive = 0x80; // [0] IMPLICIT on a primitive type
} // namespace der

} // namespace dodediz::encrypt
