// Loads any bytes as a job file through the core, with a stand-in window.
// Loading either succeeds or fails with the program's own error; a job that
// loads is saved to a fresh file and loaded back, twice, and must come back
// as the file format's rules say.

#include "FuzzSupport.h"

#include "FakeJobWindow.h"
#include "base/EDodedizError.h"
#include "job/AmountText.h"
#include "job/TProject.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace dodediz;
using namespace dodediz::fuzz;

namespace {

// The main window's currency list, its product list and its setting fields.
using TFuzzWindow = dodediz::test::FakeJobWindow;

// Loads the file; false when it fails with the program's own error. Any
// other exception goes on to libFuzzer as a crash.
bool Load(TProject& job, TFuzzWindow& window, const std::string& fileName)
{
    try {
        job.LoadFromFile(fileName, window);
        return true;
    } catch (const EDodedizError&) {
        return false;
    }
}

// A value comes back byte for byte unless the format's rules change it:
// values are trimmed of codes 0 to 32 and lose one pair of enclosing double
// quotes each time the store reads them, and an empty value is not written
// and so reads back as the default.
bool KeptAsIs(std::string_view value)
{
    if (value.empty())
        return false;
    if (static_cast<unsigned char>(value.front()) <= 32 || static_cast<unsigned char>(value.back()) <= 32)
        return false;
    return !(value.size() >= 2 && value.front() == '"' && value.back() == '"');
}

void CheckValue(const char* what, const std::string& before, const std::string& after, const char* defaultValue)
{
    const std::string detail = std::string(what) + ": " + Visible(before) + " came back as " + Visible(after);
    if (KeptAsIs(before)) {
        FUZZ_CHECK(after == before, "a value the format keeps comes back byte for byte", detail);
    } else if (after != defaultValue) {
        // Only blanks and quotes at the ends can have gone, all of them
        // for a value of blanks: its key is then written with nothing.
        FUZZ_CHECK(before.find(after) != std::string::npos, "a value only loses its ends", detail);
    }
}

std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

// Saves `job` (shown in `window`) to a fresh file, loads that file into
// `again`, and checks that the job came back.
void SaveAndLoadBack(TProject& job, TFuzzWindow& window, TProject& again, TFuzzWindow& againWindow,
    const std::string& fileName, bool amountsExact)
{
    std::remove(fileName.c_str());
    const bool saved = job.SaveToFile(fileName, window);
    FUZZ_CHECK(saved == (job.ProductCount() > 0), "a job with products saves");
    if (!saved) {
        FUZZ_CHECK(!FileExists(fileName), "an empty job writes no file");
        return;
    }
    FUZZ_CHECK(job.GetSettings() == window.ReadSettings(), "a save copies the window's settings into the job");

    const bool loaded = Load(again, againWindow, fileName);
    FUZZ_CHECK(loaded, "a saved job loads again", Visible(ReadWholeFile(fileName)));

    FUZZ_CHECK(again.ProductCount() == job.ProductCount(), "the same number of products");
    FUZZ_CHECK(againWindow.Lines.size() == static_cast<std::size_t>(again.ProductCount()), "one list line per product");
    for (int i = 0; i < job.ProductCount(); ++i) {
        const TProduct& p = job.GetProduct(i);
        const TProduct& q = again.GetProduct(i);
        CheckValue("Name", p.GetName(), q.GetName(), "Default");
        CheckValue("Id", p.GetId(), q.GetId(), "Default");
        FUZZ_CHECK(
            againWindow.Lines[static_cast<std::size_t>(i)] == q.GetName(), "the list line is the product's name");
        // The file holds the amount's text, and loading reads that text.
        const std::string text = AmountToText(p.GetAmount());
        FUZZ_CHECK(Bits(q.GetAmount()) == Bits(TextToAmount(text)), "the amount comes back as its text reads",
            text + " came back as " + AmountToText(q.GetAmount()));
        if (amountsExact) {
            FUZZ_CHECK(Bits(q.GetAmount()) == Bits(p.GetAmount()),
                "an amount read from its own text comes back bit for bit", text);
        }
    }

    const TJobSettings& s = job.GetSettings();
    const TJobSettings& t = again.GetSettings();
    CheckValue("PayPalUsername", s.PayPalUsername, t.PayPalUsername, "0");
    CheckValue("cert_id", s.CertId, t.CertId, "0");
    CheckValue("Location", s.Location, t.Location, "0");
    FUZZ_CHECK(t.Shipping == s.Shipping, "shipping comes back");
    // The window shows a currency of its list or none; none is saved as no
    // key, which loads as "0".
    FUZZ_CHECK(t.Currency == (s.Currency.empty() ? "0" : s.Currency), "the currency comes back", Visible(t.Currency));
    FUZZ_CHECK(againWindow.Settings.Currency == window.Settings.Currency, "the same currency entry is selected");
    CheckValue("ReturnUrl", s.ReturnUrl, t.ReturnUrl, "0");
    CheckValue("CancelUrl", s.CancelUrl, t.CancelUrl, "0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024)
        return -1;
    const std::string fileName = ScratchFile("job.vjb");
    WriteWholeFile(fileName, std::string_view(reinterpret_cast<const char*>(data), size));

    TProject job;
    TFuzzWindow window;
    if (!Load(job, window, fileName))
        return 0;
    FUZZ_CHECK(window.Lines.size() == static_cast<std::size_t>(job.ProductCount()), "one list line per product");

    // The first round trip may round amounts to the 15 digits of their text;
    // the second starts from amounts read from that text and must keep them
    // bit for bit.
    TProject again;
    TFuzzWindow againWindow;
    SaveAndLoadBack(job, window, again, againWindow, ScratchFile("saved.vjb"), false);
    TProject third;
    TFuzzWindow thirdWindow;
    SaveAndLoadBack(again, againWindow, third, thirdWindow, ScratchFile("saved-again.vjb"), true);
    return 0;
}
