// dodediz-trust-root CERT.pem: adds the certificate to the machine's
// trusted root certificates (the ROOT store of Windows), as an
// administrator does for a company's own certificate authority. The Wine
// tests trust the stand-in PayPal's authority so, and only so.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include <wincrypt.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: dodediz-trust-root CERT.pem\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string pem { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    DWORD size = 0;
    if (pem.empty()
        || !CryptStringToBinaryA(
            pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        std::fprintf(stderr, "dodediz-trust-root: %s holds no certificate\n", argv[1]);
        return 1;
    }
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(
        pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    const bool added = root
        && CertAddEncodedCertificateToStore(
            root, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD error = GetLastError();
    if (root)
        CertCloseStore(root, 0);
    if (!added) {
        std::fprintf(stderr, "dodediz-trust-root: the ROOT store took no certificate (error %lu)\n", error);
        return 1;
    }
    return 0;
}
