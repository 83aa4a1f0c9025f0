/*
 * Runs the issuer, serial number and validity times of a certificate through OpenSSL's decoders
 * and tests the RSA numbers for a leading zero byte. The first part that fails settles the answer.
 */
#include "CertificateCheck.h"

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <string_view>

namespace dodediz::encrypt {

namespace {

// Decodes the whole of `der` with one of the library's d2i functions.
template<typename T, T* (*Decode)(T**, const unsigned char**, long), void (*Free)(T*)>
bool DecodesExactly(std::string_view der)
{
    const auto* start = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* p = start;
    T* value = Decode(nullptr, &p, static_cast<long>(der.size()));
    // The decoder moves `p` past what it read, so bytes left over after a valid element also count
    // as a failure.
    const bool whole = value != nullptr && p == start + der.size();
    Free(value);
    return whole;
}

// Expects the number without its DER sign byte, as PositiveInteger returns it; zero fails too.
bool IsMinimalUnsigned(std::string_view number)
{
    return !number.empty() && number.front() != '\0';
}

} // namespace

bool AreUsedPartsSound(const TCertificateFields& certificate)
{
    return DecodesExactly<X509_NAME, d2i_X509_NAME, X509_NAME_free>(certificate.Issuer)
        && DecodesExactly<ASN1_INTEGER, d2i_ASN1_INTEGER, ASN1_INTEGER_free>(certificate.Serial)
        && DecodesExactly<ASN1_TIME, d2i_ASN1_TIME, ASN1_TIME_free>(certificate.NotBefore)
        && DecodesExactly<ASN1_TIME, d2i_ASN1_TIME, ASN1_TIME_free>(certificate.NotAfter)
        && IsMinimalUnsigned(certificate.PublicKey.Modulus) && IsMinimalUnsigned(certificate.PublicKey.Exponent);
}

} // namespace dodediz::encrypt
