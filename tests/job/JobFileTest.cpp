/*
 * Runs jobs through real files in temporary folders and compares the bytes on disk, the job, the
 * product list and the window's settings with what is expected. A save takes the settings from the
 * window into the job and merges them with the products into whatever the file already holds. A
 * load empties the products and the list, then reads the last product's index, the settings and
 * the products, and shows the settings in the window at the very end. The failure tests rest on
 * that order: what a failed step leaves behind tells how far the save or load had come.
 * FakeJobWindow stands for the window, and LoadedBefore gives a load old state to replace or keep.
 */
#include "RandomIni.h"
#include "TestSupport.h"

#include "base/EDodedizError.h"
#include "job/AmountText.h"
#include "job/TIniFile.h"
#include "job/TProject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace dodediz;
using dodediz::test::ChildChecks;
using dodediz::test::FakeJobWindow;
using dodediz::test::ReadBytes;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// One of the currencies the window's list offers.
template<class TRandom> std::string AnyCurrency(TRandom& random)
{
    // The list's size is narrowed to int for Pick and the result widened again for the index, so
    // the result has to lie between 0 and the size less one.
    return std::string(JobCurrencies[static_cast<std::size_t>(random.Pick(static_cast<int>(JobCurrencies.size())))]);
}

// A product's values as a plain copy, so that whole lists can be compared at once. The comparison
// uses == on Amount, so 0 and -0 count as equal and a lost sign would not show here.
struct ProductValues {
    std::string Name;
    std::string Id;
    double Amount;
    bool operator==(const ProductValues&) const = default;
};

using dodediz::test::ErrorOf;

// InfoFilled below spells out these same values as file text. A change to one needs the same
// change to the other, or the byte comparisons fail.
TJobSettings Filled()
{
    return { "seller@example.com", "ABC123", "IT", true, "EUR", "http://example.com/ok", "http://example.com/cancel" };
}

// Settings that differ from everything the files below hold, to show what
// a failed load did not touch.
TJobSettings Earlier()
{
    // Shipping is true so that a file with shipping=0 changes it, and a load that stops before or
    // at that key leaves it true.
    return { "earlier", "earlier-cert", "US", true, "USD", "http://earlier/ok", "http://earlier/cancel" };
}

// Appends in the given order, which decides the section numbers: the first product becomes
// [Product 0]. Each product is handed over in a unique_ptr, so the job owns it. No window is
// involved, and a list that should match has to be filled separately.
void Add(TProject& job, const std::vector<ProductValues>& products)
{
    for (const auto& p : products)
        job.AddProduct(std::make_unique<TProduct>(p.Name, p.Id, p.Amount));
}

// Reads the products back in index order through the getters and copies them, so the result stays
// valid after the job changes.
std::vector<ProductValues> Products(const TProject& job)
{
    std::vector<ProductValues> products;
    for (int i = 0; i < job.ProductCount(); ++i) {
        const TProduct& p = job.GetProduct(i);
        products.push_back({ p.GetName(), p.GetId(), p.GetAmount() });
    }
    return products;
}

// Counts pairs of CR and LF, not lone LFs, and leaves out a last line that has no ending: "a\r\nb"
// gives 1. The search goes on two characters later, past the pair just found.
std::size_t LineCount(const std::string& text)
{
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    return lines;
}

// The section a first save writes for Filled(), with the keys in the order they are added to a new
// file. The % holds the place of the number that Info() puts in, and a ticked shipping is written
// as -1.
const std::string InfoFilled = "[Project Info]\r\n"
                               "TotalItems=%\r\n"
                               "PayPalUsername=seller@example.com\r\n"
                               "cert_id=ABC123\r\n"
                               "Location=IT\r\n"
                               "shipping=-1\r\n"
                               "Currency=EUR\r\n"
                               "ReturnUrl=http://example.com/ok\r\n"
                               "CancelUrl=http://example.com/cancel\r\n";

// The number is the index of the last product, not a count: one product gives TotalItems=0, two
// give TotalItems=1. It replaces the first %, so no % may come before it in InfoFilled.
std::string Info(int totalItems)
{
    std::string text = InfoFilled;
    text.replace(text.find('%'), 1, std::to_string(totalItems));
    return text;
}

// A job loaded before the failing load: two products in the job and the
// list, settings that differ from the files', the window showing others.
struct LoadedBefore {
    TProject Job;
    FakeJobWindow Window;
    LoadedBefore()
    {
        // Two products and two list lines make clearing visible: if a load fails before it reads a
        // product, both have to be empty afterwards.
        Add(Job, { { "old A", "1", 1 }, { "old B", "2", 2 } });
        Window.Lines = { "old A", "old B" };
        Job.SetPayPalUsername(Earlier().PayPalUsername);
        Job.SetCertId(Earlier().CertId);
        Job.SetLocation(Earlier().Location);
        Job.SetShipping(Earlier().Shipping);
        Job.SetCurrency(Earlier().Currency);
        Job.SetReturnUrl(Earlier().ReturnUrl);
        Job.SetCancelUrl(Earlier().CancelUrl);
        // Each text here differs from the one in the job, so settings copied from the job to the
        // window by a load that fails would be noticed.
        Window.Settings = Filled();
        Window.Settings.PayPalUsername = "shown in the window";
    }
};

} // namespace

// A new file for a job of one product has 14 lines, of two products 19:
// the settings, then one section per product with an empty line between.
TEST(JobFile, SavingToANewFileGivesItsLinesByteForByte)
{
    // The leading line break is the empty line that separates a section from the one before it, so
    // this text is five lines long.
    const std::string mug = "\r\n[Product 0]\r\nName=Blue mug\r\nId=MUG-1\r\nAmount=19.95\r\n";
    // The 11 is the length of "shipping=-1", so the whole entry is exchanged and the line's ending
    // stays.
    std::string noShipping = Info(1);
    noShipping.replace(noShipping.find("shipping=-1"), 11, "shipping=0");
    struct Case {
        const char* name;
        std::vector<ProductValues> products;
        bool shipping;
        std::string bytes;
        std::size_t lines;
    };
    // The settings take 9 lines, the header and eight keys. Each product adds 5, giving 9 + 5 = 14
    // and 9 + 5 + 5 = 19. The amount 7 is written without decimals.
    const Case cases[] = {
        { "one product", { { "Blue mug", "MUG-1", 19.95 } }, true, Info(0) + mug, 14 },
        { "two products", { { "Blue mug", "MUG-1", 19.95 }, { "Plate", "PL-2", 7 } }, false,
            noShipping + mug + "\r\n[Product 1]\r\nName=Plate\r\nId=PL-2\r\nAmount=7\r\n", 19 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the file new. In a shared one the second save would merge
        // into the first one's file.
        TempDir dir;
        const std::string name = dir.File("job.vjb");
        TProject job;
        Add(job, c.products);
        FakeJobWindow window;
        window.Settings = Filled();
        window.Settings.Shipping = c.shipping;

        EXPECT_TRUE(job.SaveToFile(name, window));
        const std::string bytes = ReadBytes(name);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(LineCount(bytes), c.lines);
        EXPECT_EQ(job.GetSettings(), window.Settings) << "saving copies the window's settings into the job";
    }
}

// A job without products makes the save return false before it copies settings or touches a file.
// It is no error, so nothing is thrown. Both a new name and an existing file are tried.
TEST(JobFile, SavingAJobWithoutProductsDoesNothing)
{
    TempDir dir;
    FakeJobWindow window;
    window.Settings = Filled();
    const std::string existing = dir.File("existing.vjb");
    // The old TotalItems is one that no empty job could produce, so any rewriting of the section
    // would change these bytes.
    const std::string old = "[Project Info]\r\nTotalItems=4\r\n";
    WriteBytes(existing, old);

    for (const std::string& name : { dir.File("new.vjb"), existing }) {
        TProject job;
        EXPECT_FALSE(job.SaveToFile(name, window));
        EXPECT_EQ(job.GetSettings(), TJobSettings {}) << "settings not copied from the window";
    }
    EXPECT_FALSE(fs::exists(dir.File("new.vjb")));
    EXPECT_EQ(ReadBytes(existing), old);
}

// A save replaces the keys it has values for and leaves other sections alone. Going from five
// products to two changes TotalItems from 4 to 1, while sections 2 to 4 stay in the file.
TEST(JobFile, SavingTwoProductsOverFiveKeepsTheOldSections)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    FakeJobWindow window;
    window.Settings = Filled();
    TProject five;
    Add(five, { { "p0", "i0", 0 }, { "p1", "i1", 1 }, { "p2", "i2", 2 }, { "p3", "i3", 3 }, { "p4", "i4", 4 } });
    ASSERT_TRUE(five.SaveToFile(name, window));

    TProject two;
    Add(two, { { "new0", "n0", 10 }, { "new1", "n1", 11 } });
    ASSERT_TRUE(two.SaveToFile(name, window));
    EXPECT_EQ(ReadBytes(name),
        Info(1)
            + "\r\n[Product 0]\r\nName=new0\r\nId=n0\r\nAmount=10\r\n"
              "\r\n[Product 1]\r\nName=new1\r\nId=n1\r\nAmount=11\r\n"
              "\r\n[Product 2]\r\nName=p2\r\nId=i2\r\nAmount=2\r\n"
              "\r\n[Product 3]\r\nName=p3\r\nId=i3\r\nAmount=3\r\n"
              "\r\n[Product 4]\r\nName=p4\r\nId=i4\r\nAmount=4\r\n");

    TProject loaded;
    // The load stops at the index in TotalItems, here 1, so the three leftover sections do not
    // come back as products.
    loaded.LoadFromFile(name, window);
    EXPECT_EQ(Products(loaded), (std::vector<ProductValues> { { "new0", "n0", 10 }, { "new1", "n1", 11 } }));
    EXPECT_EQ(window.Lines, (std::vector<std::string> { "new0", "new1" }));
}

TEST(JobFile, LoadFillsTheJobTheListAndTheWindow)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    WriteBytes(name,
        Info(1)
            + "\r\n[Product 0]\r\nName=Blue mug\r\nId=MUG-1\r\nAmount=19.95\r\n"
              "\r\n[Product 1]\r\nName=Plate\r\nId=PL-2\r\nAmount=7\r\n");
    TProject job;
    FakeJobWindow window;
    // A line that belongs to no product shows that the load clears the list before it adds to it.
    window.Lines = { "stale line" };

    job.LoadFromFile(name, window);
    EXPECT_EQ(Products(job), (std::vector<ProductValues> { { "Blue mug", "MUG-1", 19.95 }, { "Plate", "PL-2", 7 } }));
    EXPECT_EQ(window.Lines, (std::vector<std::string> { "Blue mug", "Plate" }));
    EXPECT_EQ(job.GetSettings(), Filled());
    EXPECT_EQ(window.Settings, Filled());
}

TEST(JobFile, EmptyValuesAreLeftOutAndLoadBackAsDefaults)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    TProject job;
    Add(job, { { "", "", 5 } });
    FakeJobWindow window; // every setting empty, no currency selected

    ASSERT_TRUE(job.SaveToFile(name, window));
    // An empty text gets no line at all, while TotalItems, shipping and Amount have a value even
    // for an empty job form. The unset Name and Id therefore leave [Product 0] with its Amount
    // alone.
    EXPECT_EQ(ReadBytes(name), "[Project Info]\r\nTotalItems=0\r\nshipping=0\r\n\r\n[Product 0]\r\nAmount=5\r\n");

    TProject loaded;
    loaded.LoadFromFile(name, window);
    // A missing text setting reads as "0", a missing shipping as false, and a missing Name or Id
    // as "Default". Empty texts thus do not survive a save and a load.
    EXPECT_EQ(loaded.GetSettings(), (TJobSettings { "0", "0", "0", false, "0", "0", "0" }));
    EXPECT_EQ(window.Settings, (TJobSettings { "0", "0", "0", false, "", "0", "0" }))
        << "\"0\" is no currency entry: none is selected";
    EXPECT_EQ(Products(loaded), (std::vector<ProductValues> { { "Default", "Default", 5 } }));
    EXPECT_EQ(window.Lines, std::vector<std::string> { "Default" });

    // Saved again from what the window shows, the file has no Currency.
    ASSERT_TRUE(loaded.SaveToFile(name, window));
    EXPECT_EQ(ReadBytes(name),
        "[Project Info]\r\nTotalItems=0\r\nshipping=0\r\nPayPalUsername=0\r\ncert_id=0\r\nLocation=0\r\n"
        "ReturnUrl=0\r\nCancelUrl=0\r\n\r\n[Product 0]\r\nAmount=5\r\nName=Default\r\nId=Default\r\n")
        << "keys already in the file keep their places, new ones come last";
}

TEST(JobFile, ShippingTexts)
{
    struct Case {
        const char* text; // nullptr: no shipping key at all
        bool ticked;
        const char* error;
    };
    // Any number other than zero ticks the box. "1e-400" does so too, although TextToAmount turns
    // it into 0, so the text must not be judged by its double. An absent key means unticked, but a
    // key with an empty value is an error. Enclosing quotes are taken off and the blank inside
    // them stays, which makes " 1" invalid.
    const Case cases[] = {
        { "-1", true, nullptr },
        { "1", true, nullptr },
        { "2.5", true, nullptr },
        { "TRUE", true, nullptr },
        { "true", true, nullptr },
        { "tRuE", true, nullptr },
        { "1e-400", true, nullptr },
        { "0", false, nullptr },
        { "False", false, nullptr },
        { "-0", false, nullptr },
        { "0.00", false, nullptr },
        { "0E5", false, nullptr },
        { nullptr, false, nullptr },
        { "yes", false, "\"yes\" is not a valid boolean." },
        { "", false, "\"\" is not a valid boolean." },
        { "1,5", false, "\"1,5\" is not a valid boolean." },
        { "\" 1\"", false, "\" 1\" is not a valid boolean." },
    };
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    for (const auto& c : cases) {
        const std::string shown = c.text ? c.text : "<absent>";
        // TotalItems=-1 means no products, so no Amount is read and an error can only come from
        // the shipping text.
        WriteBytes(name,
            std::string("[Project Info]\r\nTotalItems=-1\r\nPayPalUsername=me\r\n")
                + (c.text ? std::string("shipping=") + c.text + "\r\n" : "") + "Currency=GBP\r\n");
        LoadedBefore before;
        // The job starts with the opposite value, so the check afterwards passes only if the load
        // really set it.
        before.Job.SetShipping(!c.ticked);
        std::string error = ErrorOf([&] { before.Job.LoadFromFile(name, before.Window); });
        if (c.error == nullptr) {
            EXPECT_EQ(error, "<no error>") << shown;
            EXPECT_EQ(before.Job.GetShipping(), c.ticked) << shown;
            EXPECT_EQ(before.Window.Settings.Shipping, c.ticked) << shown;
        } else {
            EXPECT_EQ(error, c.error) << shown;
        }
    }
}

TEST(JobFile, TotalItemsTexts)
{
    struct Case {
        const char* text;
        int products; // -1: fails
        const char* error;
    };
    // The number of products is the value plus one: "0" gives 1, "+1" and "001" give 2, and a
    // negative value gives none. The text has to fit a 32-bit int, so 2147483648 and -2147483649
    // are each one step too far. Hexadecimal, decimals and blanks kept by quotes are refused.
    const Case cases[] = {
        { "-1", 0, nullptr },
        { "-2147483648", 0, nullptr },
        { "0", 1, nullptr },
        { "+1", 2, nullptr },
        { "001", 2, nullptr },
        { "abc", -1, "\"abc\" is an invalid integer" },
        { "", -1, "\"\" is an invalid integer" },
        { "1.0", -1, "\"1.0\" is an invalid integer" },
        { "2147483648", -1, "\"2147483648\" is an invalid integer" },
        { "-2147483649", -1, "\"-2147483649\" is an invalid integer" },
        { "\" 1\"", -1, "\" 1\" is an invalid integer" },
        { "0x1", -1, "\"0x1\" is an invalid integer" },
        { "-", -1, "\"-\" is an invalid integer" },
    };
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    for (const auto& c : cases) {
        WriteBytes(name,
            std::string("[Project Info]\r\nTotalItems=") + c.text
                + "\r\nPayPalUsername=from file\r\n"
                  "[Product 0]\r\nName=A\r\nId=1\r\nAmount=1\r\n[Product 1]\r\nName=B\r\nId=2\r\nAmount=2\r\n");
        LoadedBefore before;
        // Copied before the load, because the load works on this same window object.
        const TJobSettings windowBefore = before.Window.Settings;
        std::string error = ErrorOf([&] { before.Job.LoadFromFile(name, before.Window); });
        if (c.products >= 0) {
            EXPECT_EQ(error, "<no error>") << c.text;
            EXPECT_EQ(before.Job.ProductCount(), c.products) << c.text;
            EXPECT_EQ(before.Window.Lines.size(), static_cast<std::size_t>(c.products)) << c.text;
            EXPECT_EQ(before.Job.GetPayPalUsername(), "from file") << c.text;
            EXPECT_EQ(before.Window.Settings.PayPalUsername, "from file") << "settings shown: " << c.text;
        } else {
            EXPECT_EQ(error, c.error) << c.text;
            // The products and the list are emptied before TotalItems is read, so a bad number
            // leaves both empty. The settings come after it and keep their earlier values.
            EXPECT_EQ(before.Job.ProductCount(), 0) << c.text;
            EXPECT_TRUE(before.Window.Lines.empty()) << c.text;
            EXPECT_EQ(before.Job.GetSettings(), Earlier()) << "nothing loaded: " << c.text;
            EXPECT_EQ(before.Window.Settings, windowBefore) << c.text;
        }
    }
}

// The job keeps the text as the file has it, while the window selects the list entry that matches
// regardless of case. Since a save takes the window's settings, the next one would write EUR.
TEST(JobFile, CurrencyInSmallLettersSelectsItsEntry)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    WriteBytes(name, "[Project Info]\r\nTotalItems=-1\r\nCurrency=eur\r\n");
    TProject job;
    FakeJobWindow window;
    job.LoadFromFile(name, window);
    EXPECT_EQ(job.GetCurrency(), "eur");
    EXPECT_EQ(window.Settings.Currency, "EUR");
}

// The three mark bytes stand before the bracket, so the first line is not taken as a header and
// its keys belong to no section. TotalItems is then missing and counts as 0, which still loads one
// product, and the text settings read as "0".
TEST(JobFile, ByteOrderMarkHidesTheFirstSection)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    WriteBytes(name,
        "\xEF\xBB\xBF[Project Info]\r\nTotalItems=1\r\nPayPalUsername=me\r\n"
        "\r\n[Product 0]\r\nName=A\r\nId=1\r\nAmount=2\r\n");
    TProject job;
    FakeJobWindow window;
    job.LoadFromFile(name, window);
    EXPECT_EQ(Products(job), (std::vector<ProductValues> { { "A", "1", 2 } })) << "TotalItems was not seen";
    EXPECT_EQ(job.GetPayPalUsername(), "0");

    // The load has put the "0" defaults into the window, so it is filled again to give the save
    // known values.
    window.Settings = Filled();
    ASSERT_TRUE(job.SaveToFile(name, window));
    // The marked header and the keys under it are gone after the save, which leaves [Product 0] as
    // the first section.
    EXPECT_EQ(ReadBytes(name), "[Product 0]\r\nName=A\r\nId=1\r\nAmount=2\r\n\r\n" + Info(0))
        << "a new Project Info is appended at the end";
}

TEST(JobFile, HandEditedFileLoadsAndSavesBackInPlace)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    // Section and key names match in any case, and the first of two equal keys wins, so TotalItems
    // is 1 and not 7. Blanks around names and values and enclosing quotes are dropped. A semicolon
    // starts a comment only at the start of a line, and the first equals sign ends the key, so
    // "Plate=big" stays whole. The last line needs no line ending.
    WriteBytes(name,
        "; my shop\r\n"
        ";  edited by hand\n"
        "[project info]\r\n"
        " totalitems = 1 \r\n"
        "totalitems = 7\r\n"
        "paypalusername = \"me@example.com\"\r\n"
        "\r\n"
        "\t; the certificate\r\n"
        "CERT_ID=ABC\r\n"
        "note without equals\r\n"
        "shipping = true\r\n"
        "currency=gbp\r\n"
        "[product 0]\r\n"
        "name = Mug ; blue\r\n"
        "id=1\r\n"
        "amount = 2.50\r\n"
        "[Product 1]\r\n"
        "Name=Plate=big\r\n"
        "Id=[2]\r\n"
        "Amount=3");
    TProject job;
    FakeJobWindow window;
    job.LoadFromFile(name, window);
    EXPECT_EQ(Products(job), (std::vector<ProductValues> { { "Mug ; blue", "1", 2.5 }, { "Plate=big", "[2]", 3 } }));
    EXPECT_EQ(job.GetSettings(), (TJobSettings { "me@example.com", "ABC", "0", true, "gbp", "0", "0" }));
    EXPECT_EQ(window.Settings.Currency, "GBP");

    ASSERT_TRUE(job.SaveToFile(name, window));
    // Lines keep their order and the spelling of their names, but come out in one form: CR LF
    // endings, no blanks around the equals sign, and one empty line before each later section. The
    // line without an equals sign becomes a value with an empty key. The second totalitems stays
    // at 7 because only the first is updated. Missing keys go to the end of their section.
    EXPECT_EQ(ReadBytes(name),
        "; my shop\r\n"
        ";  edited by hand\r\n"
        "[project info]\r\n"
        "totalitems=1\r\n"
        "totalitems=7\r\n"
        "paypalusername=me@example.com\r\n"
        "; the certificate\r\n"
        "CERT_ID=ABC\r\n"
        "=note without equals\r\n"
        "shipping=-1\r\n"
        "currency=GBP\r\n"
        "Location=0\r\n"
        "ReturnUrl=0\r\n"
        "CancelUrl=0\r\n"
        "\r\n"
        "[product 0]\r\n"
        "name=Mug ; blue\r\n"
        "id=1\r\n"
        "amount=2.5\r\n"
        "\r\n"
        "[Product 1]\r\n"
        "Name=Plate=big\r\n"
        "Id=[2]\r\n"
        "Amount=3\r\n");
}

// Each CR and each LF in a value becomes one blank when saved, so "\r\n" turns into two blanks and
// "\n" into one. Without this the product's name would open a second [Project Info] section and
// bring its own TotalItems.
TEST(JobFile, LineBreaksInFieldsAddNoLines)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    TProject job;
    Add(job, { { "Mug\r\n[Project Info]\r\nTotalItems=99", "id\n2", 1 } });
    FakeJobWindow window;
    window.Settings = Filled();
    window.Settings.PayPalUsername = "me\r\nshipping=0";
    ASSERT_TRUE(job.SaveToFile(name, window));
    EXPECT_EQ(LineCount(ReadBytes(name)), 14u);

    TProject loaded;
    loaded.LoadFromFile(name, window);
    EXPECT_EQ(Products(loaded), (std::vector<ProductValues> { { "Mug  [Project Info]  TotalItems=99", "id 2", 1 } }));
    EXPECT_EQ(loaded.GetPayPalUsername(), "me  shipping=0");
    // The text "shipping=0" stayed inside the user name, so the box keeps the value from the
    // window.
    EXPECT_TRUE(loaded.GetShipping());
}

#ifndef _WIN32 // symbolic links and file modes
TEST(JobFile, SavingThroughALinkKeepsTheLinkAndThePermissions)
{
    TempDir dir;
    const std::string target = dir.File("real.vjb");
    WriteBytes(target, "[Project Info]\r\nTotalItems=0\r\n");
    // 0640 is set with chmod because the process's umask does not alter it, so the check at the
    // end can expect exactly these bits.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // The link's target is relative, so it is looked up in the folder of the link, where the real
    // file lies.
    fs::create_symlink("real.vjb", dir.Path() / "link.vjb");
    TProject job;
    Add(job, { { "A", "1", 1 } });
    FakeJobWindow window;
    window.Settings = Filled();
    // A new file put in the link's place would turn the link into a plain file and leave real.vjb
    // as it was. The save therefore has to work on the target and carry its mode over.
    ASSERT_TRUE(job.SaveToFile(dir.File("link.vjb"), window));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.vjb"));
    EXPECT_EQ(ReadBytes(target), Info(0) + "\r\n[Product 0]\r\nName=A\r\nId=1\r\nAmount=1\r\n");
    struct stat st { };
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask removes the file type from st_mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

// The failure rows of loading: each leaves the state it names.
TEST(JobFile, LoadFailuresLeaveTheirState)
{
    TempDir dir;
    const std::string products01 = "[Product 0]\r\nName=A\r\nId=1\r\nAmount=1\r\n"
                                   "[Product 1]\r\nName=B\r\nId=2\r\nAmount=2\r\n";
    const std::string fileSettings = "PayPalUsername=file-user\r\ncert_id=file-cert\r\nLocation=FR\r\n";
    const std::string fileRest = "Currency=gbp\r\nReturnUrl=file-ok\r\nCancelUrl=file-cancel\r\n";
    const TJobSettings fromFile { "file-user", "file-cert", "FR", false, "gbp", "file-ok", "file-cancel" };
    // The settings are stored one by one in the order user name, certificate, location, shipping
    // and so on. An error at shipping leaves the first three from the file and the rest from
    // before.
    TJobSettings firstThree = Earlier();
    firstThree.PayPalUsername = "file-user";
    firstThree.CertId = "file-cert";
    firstThree.Location = "FR";
    const TJobSettings allZero { "0", "0", "0", false, "0", "0", "0" };

    struct Case {
        const char* row;
        std::string file; // empty: no file at all
        std::string error;
        TJobSettings settings; // the job's settings afterwards
        std::vector<std::string> lines; // products in the job and the list
    };
    // TotalItems=2 asks for products 0 to 2. A and B are added before the third one fails, and
    // they stay in the job and the list. A missing file or a missing TotalItems counts as index 0,
    // so product 0 is expected. Its absent Amount reads as "Default", which is no number, and that
    // is the error reported.
    const Case cases[] = {
        { "TotalItems not a whole number",
            "[Project Info]\r\nTotalItems=abc\r\n" + fileSettings + "shipping=0\r\n" + fileRest + products01,
            "\"abc\" is an invalid integer", Earlier(), {} },
        { "shipping not a boolean",
            "[Project Info]\r\nTotalItems=1\r\n" + fileSettings + "shipping=yes\r\n" + fileRest + products01,
            "\"yes\" is not a valid boolean.", firstThree, {} },
        { "an Amount not an amount",
            "[Project Info]\r\nTotalItems=2\r\n" + fileSettings + "shipping=0\r\n" + fileRest + products01
                + "[Product 2]\r\nName=C\r\nId=3\r\nAmount=12abc\r\n",
            "\"12abc\" is an invalid float", fromFile, { "A", "B" } },
        { "a missing Amount",
            "[Project Info]\r\nTotalItems=2\r\n" + fileSettings + "shipping=0\r\n" + fileRest + products01,
            "\"Default\" is an invalid float", fromFile, { "A", "B" } },
        { "no file of that name", "", "\"Default\" is an invalid float", allZero, {} },
        { "no section Product 0", "[Project Info]\r\n[Product 1]\r\nName=B\r\nId=2\r\nAmount=2\r\n",
            "\"Default\" is an invalid float", allZero, {} },
    };
    for (const auto& c : cases) {
        const std::string name = dir.File("job.vjb");
        // The row without a file needs the one from the row before to be gone.
        fs::remove(name);
        if (!c.file.empty())
            WriteBytes(name, c.file);
        LoadedBefore before;
        const TJobSettings windowBefore = before.Window.Settings;
        EXPECT_EQ(ErrorOf([&] { before.Job.LoadFromFile(name, before.Window); }), c.error) << c.row;
        EXPECT_EQ(before.Job.GetSettings(), c.settings) << c.row;
        // The window gets the settings only after the last product has been read, so none of these
        // failures reaches it.
        EXPECT_EQ(before.Window.Settings, windowBefore) << "the window's controls keep their values: " << c.row;
        EXPECT_EQ(before.Window.Lines, c.lines) << c.row;
        std::vector<std::string> names;
        for (const auto& p : Products(before.Job))
            names.push_back(p.Name);
        EXPECT_EQ(names, c.lines) << c.row;
    }
}

TEST(JobFile, SaveToAFileThatCannotBeCreatedChangesNothing)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "folder");
    // One name lies in a folder that does not exist, the other is itself a folder. Neither stops
    // the save while it looks for old content, so the error comes at the writing step, after the
    // settings were copied.
    for (const std::string& name : { dir.File("nowhere/job.vjb"), dir.File("folder") }) {
        TProject job;
        Add(job, { { "A", "1", 1 } });
        FakeJobWindow window;
        window.Settings = Filled();
        EXPECT_EQ(ErrorOf([&] { job.SaveToFile(name, window); }), "Unable to create file \"" + name + "\"");
        EXPECT_EQ(job.GetSettings(), Filled()) << "the settings were already copied";
    }
    // A save does not create missing folders on the way to the file.
    EXPECT_FALSE(fs::exists(dir.Path() / "nowhere"));
    EXPECT_TRUE(fs::is_empty(dir.Path() / "folder"));
}

#ifndef _WIN32 // file modes and other users
// Permission failures need an unprivileged user: root may read and write
// any file.
TEST(JobFile, PermissionFailuresAsAnUnprivilegedUser)
{
    TempDir dir;
    // Everyone may write in the folder, so the failures below come from the modes of the files and
    // not from the folder.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const std::string old = Info(0) + "\r\n[Product 0]\r\nName=A\r\nId=1\r\nAmount=1\r\n";
    const std::string unreadable = dir.File("unreadable.vjb");
    WriteBytes(unreadable, old);
    // With 0200 nobody but root can read the file.
    ASSERT_EQ(chmod(unreadable.c_str(), 0200), 0);
    const std::string readOnly = dir.File("read-only.vjb");
    WriteBytes(readOnly, old);
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);

    int status = test::RunUnprivileged([&] {
        ChildChecks check;
        // Root would pass over the file modes and the expected errors would not come, so the body
        // first makes sure it is not running as root.
        check.Equal(geteuid() != 0, true, "runs unprivileged");
        {
            // Save, open error: nothing written, settings not yet copied.
            TProject job;
            Add(job, { { "new", "2", 2 } });
            FakeJobWindow window;
            window.Settings = Filled();
            // The save has to read the old file in order to merge into it, and it does so before
            // copying the settings. An unreadable file therefore leaves the job's settings empty.
            check.Equal(ErrorOf([&] { job.SaveToFile(unreadable, window); }),
                "Unable to open file \"" + unreadable + "\"", "save: open error message");
            check.Equal(job.GetSettings(), TJobSettings {}, "save: settings not copied");
        }
        {
            // Load, open error: list and products empty, settings and window unchanged.
            LoadedBefore before;
            const TJobSettings windowBefore = before.Window.Settings;
            // The products and the list are emptied before the file is opened, so they are lost
            // even though nothing could be read.
            check.Equal(ErrorOf([&] { before.Job.LoadFromFile(unreadable, before.Window); }),
                "Unable to open file \"" + unreadable + "\"", "load: open error message");
            check.Equal(before.Job.ProductCount(), 0, "load: products empty");
            check.Equal(before.Window.Lines.empty(), true, "load: list empty");
            check.Equal(before.Job.GetSettings(), Earlier(), "load: settings unchanged");
            check.Equal(before.Window.Settings, windowBefore, "load: window unchanged");
        }
        {
            // Save over a read-only file: create error, file unchanged, settings copied.
            TProject job;
            Add(job, { { "new", "2", 2 } });
            FakeJobWindow window;
            window.Settings = Filled();
            window.Settings.Location = "DE";
            // Reading works here, so the settings are copied and only the writing fails. The
            // folder would allow the file to be replaced, yet the save respects the read-only mode
            // and refuses.
            check.Equal(ErrorOf([&] { job.SaveToFile(readOnly, window); }),
                "Unable to create file \"" + readOnly + "\"", "read-only: create error message");
            check.Equal(job.GetLocation(), std::string("DE"), "read-only: settings copied");
        }
        return check.Failures;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(readOnly), old);
    EXPECT_EQ(ReadBytes(unreadable), old);
    // The two entries are the unreadable and the read-only file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2)
        << "no temporary file left";
}
#endif

#ifndef _WIN32 // file modes and other users
// A save replaces the job file through a temporary file beside it, so a
// folder the user may not write refuses the save even where the file itself
// is writable: the create error, and the old bytes stay.
TEST(JobFile, SaveIntoAFolderTheUserMayNotWrite)
{
    TempDir dir;
    const std::string old = Info(0) + "\r\n[Product 0]\r\nName=A\r\nId=1\r\nAmount=1\r\n";
    const std::string existing = dir.File("writable.vjb");
    WriteBytes(existing, old);
    ASSERT_EQ(chmod(existing.c_str(), 0666), 0);
    const std::string fresh = dir.File("new.vjb");
    // 0755 leaves writing in the folder to its owner, while the file inside stays writable for
    // everyone.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);

    int status = test::RunUnprivileged([&] {
        ChildChecks check;
        // The existing file and the new name have to fail with the same message, because both need
        // a new entry in the folder.
        for (const std::string& name : { existing, fresh }) {
            TProject job;
            Add(job, { { "new", "2", 2 } });
            FakeJobWindow window;
            window.Settings = Filled();
            check.Equal(ErrorOf([&] { job.SaveToFile(name, window); }), "Unable to create file \"" + name + "\"",
                "create error message");
        }
        return check.Failures;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(existing), old);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "no temporary file left";
}
#endif

TEST(JobFile, FullDiskKeepsTheOldFileIntact)
{
    for (const auto kind : test::AllFullDiskKinds) {
        TempDir dir;
        const std::string disk = dir.Path().string();
        int status = test::RunWithFullDisk(kind, disk, [&](test::TFullDisk& full) {
            ChildChecks check;
            const std::string name = disk + "/job.vjb";
            FakeJobWindow window;
            window.Settings = Filled();
            TProject small;
            Add(small, { { "A", "1", 1 } });
            // The small job is saved while there is still room, and its bytes are the ones that
            // have to survive.
            small.SaveToFile(name, window);
            const std::string old = ReadBytes(name);

            full.Fill();

            TProject big;
            // Two hundred products make the new content far larger than the old file, so it does
            // not fit merely because the small one did.
            for (int i = 0; i < 200; ++i)
                big.AddProduct(std::make_unique<TProduct>("product " + std::to_string(i), "id", i));
            window.Settings.Location = "DE";
            // The settings are copied before the writing starts, so the job holds DE although the
            // file still has the old location.
            check.Equal(ErrorOf([&] { big.SaveToFile(name, window); }), std::string("Stream write error"), "message");
            check.Equal(ReadBytes(name), old, "old file byte for byte");
            check.Equal(big.GetLocation(), std::string("DE"), "settings copied");
            // Room is made before the entries are counted, and after that job.vjb has to be alone
            // in the folder.
            full.MakeRoom();
            check.Equal(
                std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1, "no temporary file left");

            TProject loaded;
            loaded.LoadFromFile(name, window);
            check.Equal(loaded.ProductCount(), 1, "the old job still loads");
            return check.Failures;
        });
        // A kind whose run gives -1 is left unjudged: it neither passes nor fails the test.
        if (status != -1) {
            EXPECT_EQ(status, 0) << test::NameOf(kind);
        }
    }
}

// The job file a save leaves must be byte for byte the one that the
// store's write-through sequence leaves: the settings, then each product,
// each value through its own rewrite and reread of the whole file.
TEST(JobFile, SaveMatchesTheWriteThroughSequenceOnGeneratedCases)
{
    test::ScratchDir dir;
    ASSERT_TRUE(dir.Valid());
    test::RandomIni random(72724);
    const std::vector<double> amounts { 0, 19.95, -0.0, 1e20, 1.5, 123456.789, -5, 1e-7, 0.1 };
    const std::string saved = dir.File("saved.vjb");
    const std::string literal = dir.File("literal.vjb");
    for (int round = 0; round < test::GeneratedRounds(600); ++round) {
        const bool haveFile = random.Chance(90);
        const std::string original = haveFile ? random.File() : "";
        // Both files are removed first, since a round without an original would otherwise merge
        // into what the last round left.
        fs::remove(saved);
        fs::remove(literal);
        if (haveFile) {
            WriteBytes(saved, original);
            WriteBytes(literal, original);
        }
        TProject job;
        int count = random.Pick(6);
        for (int i = 0; i < count; ++i)
            job.AddProduct(std::make_unique<TProduct>(random.FieldValue(), random.FieldValue(), random.From(amounts)));
        FakeJobWindow window;
        // The currency is sometimes a list entry and sometimes any field text, because the save
        // writes what the window holds without checking it against the list.
        window.Settings = { random.FieldValue(), random.FieldValue(), random.FieldValue(), random.Chance(50),
            random.Chance(50) ? AnyCurrency(random) : random.FieldValue(), random.FieldValue(), random.FieldValue() };

        const bool written = job.SaveToFile(saved, window);
        ASSERT_EQ(written, count > 0);
        if (!written) {
            // A job without products must neither create a file nor remove one, so the file exists
            // exactly if it did before the save.
            EXPECT_EQ(fs::exists(saved), haveFile);
            continue;
        }
        {
            TIniFile ini(literal);
            const TJobSettings& s = window.Settings;
            // The calls have to follow the save's own order. A key that is not yet in the file
            // goes to the end of its section, and a missing section to the end of the file, so
            // swapping two calls would change the bytes.
            ini.WriteValue("Project Info", "TotalItems", std::to_string(count - 1));
            ini.WriteValue("Project Info", "PayPalUsername", s.PayPalUsername);
            ini.WriteValue("Project Info", "cert_id", s.CertId);
            ini.WriteValue("Project Info", "Location", s.Location);
            ini.WriteValue("Project Info", "shipping", s.Shipping ? "-1" : "0");
            ini.WriteValue("Project Info", "Currency", s.Currency);
            ini.WriteValue("Project Info", "ReturnUrl", s.ReturnUrl);
            ini.WriteValue("Project Info", "CancelUrl", s.CancelUrl);
            for (int i = 0; i < count; ++i) {
                const std::string section = "Product " + std::to_string(i);
                ini.WriteValue(section, "Name", job.GetProduct(i).GetName());
                ini.WriteValue(section, "Id", job.GetProduct(i).GetId());
                // The amount goes through the same conversion a save has to match: 1e20 becomes
                // 1E20, 1e-7 becomes 1E-7 and -0.0 becomes -0.
                ini.WriteValue(section, "Amount", AmountToText(job.GetProduct(i).GetAmount()));
            }
        }
        ASSERT_EQ(ReadBytes(saved), ReadBytes(literal)) << "round " << round << "\nfile:\n" << original;
    }
}

// What a save writes, a load gives back: values without blanks at their
// ends or enclosing quotes, and amounts of at most 15 significant digits.
TEST(JobFile, SaveThenLoadGivesTheJobBack)
{
    test::ScratchDir dir;
    ASSERT_TRUE(dir.Valid());
    test::RandomIni random(5);
    // These texts hold characters that mean something in the file, such as equals signs, brackets,
    // semicolons and single quotes, and bytes outside ASCII. The empty text is left out because it
    // would load back as "0" or "Default".
    const std::vector<std::string> texts { "a", "Blue mug", "x=y", ";semi", "[s]", "q\"uote", "\xC9t\xE9", "a\\",
        "http://example.com/ok?a=1&b=2", "0", "-1" };
    const std::vector<double> amounts { 0, 19.95, -0.0, 1e20, 1.5, 123456.789, -5, 1e-7, 0.1, 99999999999999.5 };
    // All rounds save over the same file. Sections left by a larger job of an earlier round stay
    // in it, and they must not show up in the loaded job.
    const std::string name = dir.File("job.vjb");
    for (int round = 0; round < test::GeneratedRounds(200); ++round) {
        TProject job;
        // At least one product is needed, since a save without any returns false and writes
        // nothing.
        int count = 1 + random.Pick(8);
        for (int i = 0; i < count; ++i)
            job.AddProduct(std::make_unique<TProduct>(random.From(texts), random.From(texts), random.From(amounts)));
        FakeJobWindow window;
        // The currency comes from the list, because the window selects nothing for other text and
        // would then differ from what was saved.
        window.Settings = { random.From(texts), random.From(texts), random.From(texts), random.Chance(50),
            AnyCurrency(random), random.From(texts), random.From(texts) };
        const TJobSettings shown = window.Settings;
        ASSERT_TRUE(job.SaveToFile(name, window));

        TProject loaded;
        // A second, empty window makes sure that the settings compared below came from the file
        // and were not left from the save.
        FakeJobWindow other;
        loaded.LoadFromFile(name, other);
        ASSERT_EQ(Products(loaded), Products(job)) << "round " << round;
        ASSERT_EQ(loaded.GetSettings(), shown) << "round " << round;
        ASSERT_EQ(other.Settings, shown) << "round " << round;
    }
}
