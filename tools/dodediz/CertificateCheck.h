#pragma once

#include "KeyFileFields.h"

namespace dodediz::encrypt {

// Whether the parts of a certificate that a button copies into its signed
// and enveloped data (issuer, serial number, validity times, RSA numbers)
// are each well-formed DER as the crypto library reads them. Our own reader
// takes these parts by their outer structure only; a certificate that fails
// here goes to the general path, which names the file in its error.
bool AreUsedPartsSound(const TCertificateFields& certificate);

} // namespace dodediz::encrypt
