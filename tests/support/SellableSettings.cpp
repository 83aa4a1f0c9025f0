/*
 * Gives one set of settings in two forms: put into a TProject through its setters, or written as
 * the text of a job file. Both start from SellableSettings, so they agree.
 */
#include "SellableSettings.h"

#include "job/TProject.h"

namespace dodediz::test {

TJobSettings SellableSettings()
{
    // Values go by position and must follow TJobSettings' member order.
    return { "seller@example.com", "ABCDEFGH12345", "US", false, "USD", "https://example.com/thanks",
        "https://example.com/cancel" };
}

void GiveSellableSettings(TProject& job)
{
    const TJobSettings settings = SellableSettings();
    job.SetPayPalUsername(settings.PayPalUsername);
    job.SetCertId(settings.CertId);
    job.SetLocation(settings.Location);
    job.SetShipping(settings.Shipping);
    job.SetCurrency(settings.Currency);
    job.SetReturnUrl(settings.ReturnUrl);
    job.SetCancelUrl(settings.CancelUrl);
}

std::string SellableSettingsJobFile()
{
    const TJobSettings s = SellableSettings();
    // A boolean is written as -1 or 0, so here shipping=0.
    return "[Project Info]\r\nTotalItems=-1\r\nPayPalUsername=" + s.PayPalUsername + "\r\ncert_id=" + s.CertId
        + "\r\nLocation=" + s.Location + "\r\nshipping=" + (s.Shipping ? "-1" : "0") + "\r\nCurrency=" + s.Currency
        + "\r\nReturnUrl=" + s.ReturnUrl + "\r\nCancelUrl=" + s.CancelUrl + "\r\n";
}

} // namespace dodediz::test
