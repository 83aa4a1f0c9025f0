#pragma once

namespace dodediz::encrypt {

// Frees an object of the crypto library with its own function, for
// std::unique_ptr<X509, TOpenSslFree<X509_free>>.
template<auto Free> struct TOpenSslFree {
    template<class T> void operator()(T* p) const { Free(p); }
};

} // namespace dodediz::encrypt
