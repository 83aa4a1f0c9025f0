/*
 * Takes certificates and RSA private keys apart in two stages: CertificateDer and PrivateKeyDer
 * turn a file, PEM or raw DER, into DER bytes, and ReadCertificate and ReadRsaPrivateKey find the
 * fields in them. The readers walk each structure in its fixed order and require that its contents
 * are used up, so an unexpected element ends in an empty result rather than an exception. Only the
 * structure is tested here; the certificate's signature and dates are not evaluated.
 */
#include "KeyFileFields.h"

#include "DerReader.h"
#include "PemText.h"

#include <cstring>

namespace dodediz::encrypt {

namespace {

// The value of a positive INTEGER without its sign byte; nothing for zero,
// a negative number or a padded encoding.
std::optional<std::string_view> PositiveInteger(TDerReader& reader)
{
    auto element = reader.Next(der::Integer);
    if (!element || element->Contents.empty())
        return std::nullopt;
    std::string_view value = element->Contents;
    if (static_cast<unsigned char>(value[0]) & 0x80)
        return std::nullopt;
    // A leading zero is accepted only where the next byte needs it as a sign: 00 C5 gives C5,
    // while 00 25 is padded and a lone 00 is zero.
    if (value[0] == 0) {
        if (value.size() == 1 || !(static_cast<unsigned char>(value[1]) & 0x80))
            return std::nullopt;
        value.remove_prefix(1);
    }
    return value;
}

// True for an INTEGER element holding exactly `expected`.
bool IntegerIs(TDerReader& reader, unsigned char expected)
{
    auto element = reader.Next(der::Integer);
    return element && element->Contents.size() == 1 && static_cast<unsigned char>(element->Contents[0]) == expected;
}

// AlgorithmIdentifier of rsaEncryption, with NULL parameters or none.
bool IsRsaEncryptionAlgorithm(const TDerElement& algorithm)
{
    TDerReader reader(algorithm.Contents);
    auto oid = reader.Next(der::Oid);
    if (!oid || oid->Contents != oid::RsaEncryption)
        return false;
    // The parameters may be absent altogether; if something follows the OID, it must be one empty
    // NULL and nothing after it.
    if (reader.AtEnd())
        return true;
    auto null = reader.Next(der::Null);
    return null && null->Contents.empty() && reader.AtEnd();
}

std::optional<TRsaPublicKey> ReadSubjectPublicKeyInfo(const TDerElement& info)
{
    TDerReader reader(info.Contents);
    // Reading on after a failed Next(tag) does no harm, because the reader then stays where it
    // was. The results must all be tested before the first one is dereferenced, as the condition
    // below does.
    auto algorithm = reader.Next(der::Sequence);
    auto bits = reader.Next(der::BitString);
    if (!algorithm || !bits || !reader.AtEnd() || !IsRsaEncryptionAlgorithm(*algorithm))
        return std::nullopt;
    // No unused bits: the bit string wraps a DER RSAPublicKey.
    if (bits->Contents.empty() || bits->Contents[0] != 0)
        return std::nullopt;
    // Skips the byte that counts the unused bits; the rest must be exactly one SEQUENCE.
    TDerReader outer(bits->Contents.substr(1));
    auto sequence = outer.Next(der::Sequence);
    if (!sequence || !outer.AtEnd())
        return std::nullopt;
    TDerReader key(sequence->Contents);
    auto modulus = PositiveInteger(key);
    auto exponent = PositiveInteger(key);
    if (!modulus || !exponent || !key.AtEnd())
        return std::nullopt;
    return TRsaPublicKey { *modulus, *exponent };
}

// Name: a SEQUENCE OF RelativeDistinguishedName (a non-empty SET OF
// AttributeTypeAndValue, each an OID and a value).
bool IsName(const TDerElement& name)
{
    TDerReader names(name.Contents);
    // A name without any parts passes, as the loop does not run; an empty SET within a name does
    // not.
    while (!names.AtEnd()) {
        auto set = names.Next(der::Set);
        if (!set || set->Contents.empty())
            return false;
        TDerReader attributes(set->Contents);
        while (!attributes.AtEnd()) {
            auto attribute = attributes.Next(der::Sequence);
            if (!attribute)
                return false;
            TDerReader parts(attribute->Contents);
            // The order of the tests is the order of reading: the OID, one value of whatever tag,
            // then the end.
            if (!parts.Next(der::Oid) || !parts.Next() || !parts.AtEnd())
                return false;
        }
    }
    return true;
}

// What may follow the public key in a certificate: the unique identifiers
// [1] and [2] and the extensions [3], each Extension an OID, an optional
// BOOLEAN and an OCTET STRING.
bool IsCertificateTail(TDerReader& reader)
{
    // The results are ignored because both elements are optional: when the tag differs, the reader
    // does not move. An element out of order is therefore still there at the final AtEnd test and
    // fails it.
    reader.Next(0x81);
    reader.Next(0x82);
    if (auto extensions = reader.Next(0xA3)) {
        TDerReader wrapper(extensions->Contents);
        auto list = wrapper.Next(der::Sequence);
        if (!list || !wrapper.AtEnd())
            return false;
        TDerReader items(list->Contents);
        while (!items.AtEnd()) {
            auto extension = items.Next(der::Sequence);
            if (!extension)
                return false;
            TDerReader parts(extension->Contents);
            if (!parts.Next(der::Oid))
                return false;
            parts.Next(0x01); // critical
            if (!parts.Next(der::OctetString) || !parts.AtEnd())
                return false;
        }
    }
    return reader.AtEnd();
}

// Takes the optional itself, so that a missing element and one with another tag are refused by the
// same test.
bool IsTime(const std::optional<TDerElement>& element)
{
    return element && (element->Tag == der::UtcTime || element->Tag == der::GeneralizedTime);
}

// RSAPrivateKey: version 0 (two primes), then the eight integers.
std::optional<TRsaPrivateKey> ReadPkcs1(std::string_view der)
{
    TDerReader outer(der);
    auto sequence = outer.Next(der::Sequence);
    if (!sequence)
        return std::nullopt;
    TDerReader reader(sequence->Contents);
    // Version 1 marks a key with more than two primes, whose extra values have no place in
    // TRsaPrivateKey.
    if (!IntegerIs(reader, 0))
        return std::nullopt;
    std::optional<std::string_view> values[8];
    for (auto& value : values) {
        value = PositiveInteger(reader);
        if (!value)
            return std::nullopt;
    }
    if (!reader.AtEnd())
        return std::nullopt;
    // The values are passed on in file order, the first two as the public part, so this line
    // depends on the member order of TRsaPrivateKey.
    return TRsaPrivateKey { { *values[0], *values[1] }, *values[2], *values[3], *values[4], *values[5], *values[6],
        *values[7] };
}

// PrivateKeyInfo (version 0, or version 1 with the public key after it)
// holding an rsaEncryption key.
std::optional<TRsaPrivateKey> ReadPkcs8(std::string_view der)
{
    TDerReader outer(der);
    auto sequence = outer.Next(der::Sequence);
    if (!sequence)
        return std::nullopt;
    TDerReader reader(sequence->Contents);
    // Read as an element rather than with IntegerIs, since two values are allowed and the choice
    // is needed again below.
    auto version = reader.Next(der::Integer);
    if (!version || version->Contents.size() != 1 || (version->Contents[0] != 0 && version->Contents[0] != 1))
        return std::nullopt;
    auto algorithm = reader.Next(der::Sequence);
    auto key = reader.Next(der::OctetString);
    if (!algorithm || !key || !IsRsaEncryptionAlgorithm(*algorithm))
        return std::nullopt;
    reader.Next(der::Context0); // attributes
    // In a version 0 key this element is not skipped, so its presence makes the AtEnd test fail.
    if (version->Contents[0] == 1)
        reader.Next(0x81); // [1] the public key, which the private key repeats
    if (!reader.AtEnd())
        return std::nullopt;
    return ReadPkcs1(key->Contents);
}

} // namespace

std::optional<std::string> CertificateDer(std::string_view fileBytes)
{
    // Without a PEM line the bytes are taken for DER unchecked; ReadCertificate finds out whether
    // they are.
    if (!HasPemBeginLine(fileBytes))
        return std::string(fileBytes);
    for (auto& block : ReadPemBlocks(fileBytes)) {
        // The first certificate decides. If its Der is empty, the result is empty too, and later
        // certificates in the file are not tried.
        if (block.Label == "CERTIFICATE" || block.Label == "X509 CERTIFICATE")
            return std::move(block.Der);
    }
    return std::nullopt;
}

std::optional<TCertificateFields> ReadCertificate(std::string_view der)
{
    TDerReader outer(der);
    auto certificate = outer.Next(der::Sequence);
    if (!certificate)
        return std::nullopt;
    TDerReader parts(certificate->Contents);
    auto tbs = parts.Next(der::Sequence);
    auto signatureAlgorithm = parts.Next(der::Sequence);
    auto signature = parts.Next(der::BitString);
    if (!tbs || !signatureAlgorithm || !signature || !parts.AtEnd())
        return std::nullopt;

    TDerReader reader(tbs->Contents);
    if (auto version = reader.Next(der::Context0)) { // absent in version 1 certificates
        TDerReader number(version->Contents);
        auto value = number.Next(der::Integer);
        // The test below zero matters where char is signed: a byte such as 0x85 is negative there
        // and would pass the upper limit alone. The values 0 to 2 stand for versions 1 to 3.
        if (!value || value->Contents.size() != 1 || value->Contents[0] < 0 || value->Contents[0] > 2
            || !number.AtEnd())
            return std::nullopt;
    }
    // These follow the order of the fields in a certificate. IsCertificateTail has to come last in
    // the condition, because it consumes what remains after the public key.
    auto serial = reader.Next(der::Integer);
    auto algorithm = reader.Next(der::Sequence);
    auto issuer = reader.Next(der::Sequence);
    auto validity = reader.Next(der::Sequence);
    auto subject = reader.Next(der::Sequence);
    auto publicKeyInfo = reader.Next(der::Sequence);
    if (!serial || serial->Contents.empty() || !algorithm || !issuer || !validity || !subject || !publicKeyInfo
        || !IsName(*issuer) || !IsName(*subject) || !IsCertificateTail(reader))
        return std::nullopt;
    TDerReader times(validity->Contents);
    // Read without a tag because either of two time types may appear, and the two ends of the
    // validity may differ in type.
    auto notBefore = times.Next();
    auto notAfter = times.Next();
    if (!IsTime(notBefore) || !IsTime(notAfter) || !times.AtEnd())
        return std::nullopt;
    auto publicKey = ReadSubjectPublicKeyInfo(*publicKeyInfo);
    if (!publicKey)
        return std::nullopt;

    TCertificateFields fields;
    // The encodings keep tag and length, which the decoders in AreUsedPartsSound need; the key's
    // numbers are bare bytes. Using the element instead of `der` leaves out bytes that follow the
    // outer SEQUENCE.
    fields.Der = certificate->Encoding;
    fields.Issuer = issuer->Encoding;
    fields.Serial = serial->Encoding;
    fields.NotBefore = notBefore->Encoding;
    fields.NotAfter = notAfter->Encoding;
    fields.PublicKey = *publicKey;
    return fields;
}

std::optional<TPrivateKeyDer> PrivateKeyDer(std::string_view fileBytes)
{
    // Raw DER has no label to tell the two key formats apart, so ReadRsaPrivateKey tries both.
    if (!HasPemBeginLine(fileBytes))
        return TPrivateKeyDer { std::string(fileBytes), TPrivateKeyDer::Pkcs8OrPkcs1 };
    auto blocks = ReadPemBlocks(fileBytes);
    std::optional<TPrivateKeyDer> found;
    for (auto& block : blocks) {
        if (block.Label.find("PRIVATE KEY") == std::string::npos)
            continue;
        if (block.Der && block.Label == "PRIVATE KEY")
            found = TPrivateKeyDer { std::move(*block.Der), TPrivateKeyDer::Pkcs8 };
        else if (block.Der && block.Label == "RSA PRIVATE KEY")
            found = TPrivateKeyDer { std::move(*block.Der), TPrivateKeyDer::Pkcs1 };
        // Reached for the first private key block of whatever kind. With "ENCRYPTED PRIVATE KEY"
        // first, `found` stays empty even if a plain key follows.
        break;
    }
    // The other blocks' bytes may be keys too.
    for (auto& block : blocks) {
        if (block.Der)
            explicit_bzero(block.Der->data(), block.Der->size());
    }
    return found;
}

std::optional<TRsaPrivateKey> ReadRsaPrivateKey(const TPrivateKeyDer& key)
{
    // For an unlabelled key PKCS#8 goes first. A PKCS#1 key fails there because an INTEGER follows
    // its version where ReadPkcs8 wants a SEQUENCE, and it then reaches ReadPkcs1. A labelled key
    // is tried in its own format only.
    if (key.Format != TPrivateKeyDer::Pkcs1) {
        if (auto rsa = ReadPkcs8(key.Der))
            return rsa;
    }
    if (key.Format != TPrivateKeyDer::Pkcs8)
        return ReadPkcs1(key.Der);
    return std::nullopt;
}

} // namespace dodediz::encrypt
