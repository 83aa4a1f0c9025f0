#pragma once

#include <string>

namespace dodediz {

class TProject;

// For the run's final box, when the working folder keeps Payment Links
// (payment-links.csv): how many of the first `count` products have no link
// there that sells exactly what their line sells, so their pages carry the
// Buy Now button alone ("3 products have no Payment Link that matches them:
// run dodediz-job links", with `hint` after the colon). Empty when every
// product has one, or when the folder keeps no links.
std::string PaymentLinkNote(const TProject& job, int count, const std::string& hint);

} // namespace dodediz
