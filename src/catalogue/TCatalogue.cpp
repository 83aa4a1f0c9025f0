/*
 * Builds a catalogue from a job, renders it as one HTML page and writes that page into a folder.
 * MakeCatalogue settles how each product is bought, CatalogueHtml turns the result into markup,
 * and WriteCataloguePage stores it. The mark that CatalogueHtml puts into the head is what later
 * allows WriteCataloguePage to replace the page, so the two must agree on its text and place.
 * WriteWorkingFolderCatalogue runs these steps for the current folder and returns a failure as
 * text.
 */
#include "catalogue/TCatalogue.h"

#include "base/EDodedizError.h"
#include "catalogue/HtmlText.h"
#include "catalogue/IButtonForms.h"
#include "catalogue/TQrCode.h"
#include "generate/PaymentCommandLine.h"
#include "job/AmountText.h"
#include "job/PayPalAmount.h"
#include "job/PaymentLinksFile.h"
#include "job/TProject.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace dodediz {

namespace {

// What tells a page of ours from any other index.html.
constexpr const char* OurMark = "<meta name=\"generator\" content=\"Dodediz catalogue\">";
// A page of ours has its mark in its head, well within this.
constexpr std::size_t MarkWithin = 4096;
// The most a page that is read to be checked may be.
constexpr std::size_t MaxReadPage = 256u << 20;
// The side of a QR code on the page, in CSS pixels (each module of a link's
// code then 3 to 4 pixels).
constexpr int QrPixels = 132;

// The .qr side of 8.25em equals QrPixels at a 16 pixel font (8.25 * 16 = 132); change the two
// together. This rule overrides the size attributes of the SVG. In print the links and forms are
// hidden, and the QR codes stay.
const char* const Style = "body{font-family:sans-serif;margin:0 auto;max-width:64em;padding:1em;color:#111;"
                          "background:#fff}"
                          "h1{font-size:1.6em;margin:0 0 .8em}"
                          "ul{list-style:none;margin:0;padding:0;display:grid;"
                          "grid-template-columns:repeat(auto-fill,minmax(15em,1fr));gap:1em}"
                          "li{border:1px solid #bbb;border-radius:.4em;padding:.8em;break-inside:avoid}"
                          ".name{font-weight:bold;font-size:1.1em;overflow-wrap:anywhere}"
                          ".id{color:#555;font-size:.85em;overflow-wrap:anywhere}"
                          ".price{font-size:1.25em;margin:.3em 0 .5em}"
                          ".pay,button{display:inline-block;font:inherit;font-weight:bold;padding:.45em 1.2em;"
                          "border:0;border-radius:1.5em;background:#ffc439;color:#111;text-decoration:none;"
                          "cursor:pointer}"
                          ".qr{display:block;width:8.25em;height:8.25em;margin-top:.6em}"
                          ".none{color:#a00;margin:0}"
                          "@media (max-width:36em){ul{grid-template-columns:1fr}}"
                          "@media print{.pay,form{display:none}li{border-color:#888}body{max-width:none}}";

// When PayPalAmountValue yields no value for the amount and currency, the plain amount is shown,
// so the price line still has a number.
std::string PriceText(double amount, const std::string& currency)
{
    const auto value = PayPalAmountValue(amount, currency);
    return (value ? *value : AmountToText(amount)) + " " + currency;
}

// The envelope's PEM text, its lines kept as the pages keep them.
std::string PemValue(const std::string& pem)
{
    std::string value;
    std::size_t start = 0;
    // Escaping goes line by line because HtmlEscaped would turn the line breaks into blanks. For
    // "a\nb" (size 3) the lines are 0 to 1 and 2 to 3; start then becomes 4 and the loop ends. A
    // final line break is kept, followed by an empty last line that adds nothing.
    while (start <= pem.size()) {
        const std::size_t end = std::min(pem.find('\n', start), pem.size());
        value += HtmlEscaped(std::string_view(pem).substr(start, end - start));
        if (end < pem.size())
            value.push_back('\n');
        start = end + 1;
    }
    return value;
}

// Picks in the order link, form, reason, the same order that the counts of TCatalogue follow. The
// product's fields are held raw and escaped here, so escaping them earlier would show the entities
// on the page.
void AddProduct(std::string& html, const TCatalogueProduct& product, bool sandbox)
{
    html += "<li><div class=\"name\">" + HtmlEscaped(product.Name) + "</div><div class=\"id\">"
        + HtmlEscaped(product.Id) + "</div><div class=\"price\">" + HtmlEscaped(product.Price) + "</div>";
    if (!product.Link.empty()) {
        // The address has PayPal's own form: letters, digits and its
        // fixed parts, nothing to escape; escaped all the same.
        const std::string link = HtmlEscaped(product.Link);
        html += "<a class=\"pay\" href=\"" + link + "\">Pay with PayPal</a>";
        // The QR code takes the raw link, not the escaped one, since a scanner reads no HTML
        // entities. Svg escapes the title itself. A link too long for a QR code makes Encode
        // throw, which ends the whole page.
        html += TQrCode::Encode(product.Link).Svg(QrPixels, product.Link, "qr");
    } else if (!product.Encrypted.empty()) {
        html += std::string("<form method=\"post\" action=\"")
            + (sandbox ? "https://www.sandbox.paypal.com/cgi-bin/webscr" : "https://www.paypal.com/cgi-bin/webscr")
            + "\"><input type=\"hidden\" name=\"cmd\" value=\"_s-xclick\"><input type=\"hidden\" name=\"encrypted\" "
              "value=\""
            + PemValue(product.Encrypted) + "\"><button type=\"submit\">Buy Now</button></form>";
    } else {
        html += "<p class=\"none\">Not for sale yet: " + HtmlEscaped(product.Problem) + "</p>";
    }
    html += "</li>\n";
}

std::string InFolder(const std::string& folder, const char* name)
{
    // An empty folder must give the bare name: "/index.html" would point to the root instead of
    // the current folder.
    return folder.empty() ? std::string(name) : folder + "/" + name;
}

} // namespace

int TCatalogue::WithLink() const
{
    return static_cast<int>(
        std::count_if(Products.begin(), Products.end(), [](const TCatalogueProduct& p) { return !p.Link.empty(); }));
}

int TCatalogue::WithForm() const
{
    // A product with a link is left out even if it has form data, so none is counted twice and
    // Neither cannot fall below zero.
    return static_cast<int>(std::count_if(Products.begin(), Products.end(),
        [](const TCatalogueProduct& p) { return p.Link.empty() && !p.Encrypted.empty(); }));
}

int TCatalogue::Neither() const
{
    return static_cast<int>(Products.size()) - WithLink() - WithForm();
}

std::string TCatalogue::Summary() const
{
    const auto count = [](int n, const char* what) { return std::to_string(n) + " " + what; };
    return std::string(CataloguePageName) + ": "
        + count(static_cast<int>(Products.size()), Products.size() == 1 ? "product" : "products") + ", "
        + count(WithLink(), "with a Payment Link") + ", " + count(WithForm(), "with a Buy Now button") + ", "
        + count(Neither(), "that cannot be bought yet");
}

// Works in two passes: the first gives each product its link or notes that it needs a form, the
// second has all the forms made in a single Encrypt call and hands them out. Products keep the
// job's order throughout.
TCatalogue MakeCatalogue(const TProject& job, const std::string& folder, IButtonForms* forms, std::string title)
{
    TCatalogue catalogue;
    catalogue.Title = std::move(title);
    const char* sandbox = std::getenv("DODEDIZ_SANDBOX");
    // Only the exact value "1" selects the sandbox; an unset variable or any other text leaves the
    // live address.
    catalogue.Sandbox = sandbox && std::strcmp(sandbox, "1") == 0;
    std::vector<TPaymentLinkRow> rows;
    if (HasPaymentLinksFile(folder)) {
        try {
            rows = ReadPaymentLinksFile(folder);
        } catch (const EDodedizError& error) {
            // A links file that cannot be read does not stop the catalogue: rows stays empty, and
            // the reason is kept beside the products.
            catalogue.LinksProblem = error.Message();
        }
    }
    const std::string& currency = job.GetCurrency();
    std::vector<std::string> variables;
    // Runs parallel to variables: entry i is the place in catalogue.Products of the product that
    // variables[i] describes. If products 0 and 2 need forms it holds 0 and 2, and the second form
    // goes to product 2.
    std::vector<std::size_t> formProducts;
    for (int i = 0; i < job.ProductCount(); ++i) {
        const TProduct& product = job.GetProduct(i);
        TCatalogueProduct entry;
        entry.Name = product.GetName();
        entry.Id = product.GetId();
        entry.Price = PriceText(product.GetAmount(), currency);
        std::string page = PageFileName(product);
        // Drops the four characters of ".htm"; PageFileName has to keep an ending of that length.
        entry.PageName = page.substr(0, page.size() - 4);
        // What the product's page would sell, as its batch line says it.
        if (const TPaymentLinkRow* link = MatchingLink(rows, ButtonValue(product.GetId()),
                ButtonValue(product.GetName()), AmountToText(product.GetAmount()), currency)) {
            entry.Link = link->PaymentLink;
        } else if (forms) {
            variables.push_back(BuildButtonVariables(product, job));
            // Taken before the push_back below, so the size is the index this entry is about to
            // get.
            formProducts.push_back(catalogue.Products.size());
        } else {
            entry.Problem = "it has no Payment Link that sells it";
        }
        catalogue.Products.push_back(std::move(entry));
    }
    // Variables are collected only when forms is not null, so this test also guards the call
    // through the pointer.
    if (!variables.empty()) {
        std::vector<IButtonForms::TForm> made = forms->Encrypt(variables, catalogue.Warnings);
        for (std::size_t i = 0; i < formProducts.size() && i < made.size(); ++i) {
            TCatalogueProduct& entry = catalogue.Products[formProducts[i]];
            entry.Encrypted = std::move(made[i].Encrypted);
            // Tests the entry, not made[i], whose Encrypted has just been moved from; its Error is
            // untouched and still readable.
            if (entry.Encrypted.empty())
                entry.Problem = "it has no Payment Link, and no Buy Now button could be made (" + made[i].Error + ")";
        }
    }
    return catalogue;
}

std::string CatalogueHtml(const TCatalogue& catalogue)
{
    const std::string title = HtmlEscaped(catalogue.Title);
    // The mark comes before the title, whose length is not limited here; after a long title it
    // could fall outside the first MarkWithin bytes, and the page would no longer be recognised.
    std::string html = std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") + OurMark
        + "\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" + title
        + "</title>\n<style>" + Style + "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n<ul>\n";
    for (const TCatalogueProduct& product : catalogue.Products)
        AddProduct(html, product, catalogue.Sandbox);
    html += "</ul>\n</body>\n</html>\n";
    return html;
}

bool IsOurCataloguePage(const std::string& text)
{
    // The mark must lie wholly within the first MarkWithin bytes. A shorter or empty text is
    // simply searched to its end.
    return text.substr(0, MarkWithin).find(OurMark) != std::string::npos;
}

void WriteCataloguePage(const std::string& folder, const std::string& html, bool force)
{
    const std::string fileName = InFolder(folder, CataloguePageName);
    // With force, the existing file is not examined at all. Otherwise a file that is there must
    // prove to be ours before anything is written.
    if (!force && StampOfFile(fileName, TLinkRule::Refuse)) {
        std::string old;
        try {
            old = ReadFileRange(fileName, 0, MarkWithin, { TLinkRule::Refuse, MaxReadPage });
        } catch (const EFileError& error) {
            // A page that cannot be read cannot be checked, so it is kept and the write is given
            // up.
            throw EDodedizError("cannot read \"" + fileName + "\": " + error.Reason());
        }
        if (!IsOurCataloguePage(old))
            throw EDodedizError("\"" + fileName
                + "\" was not written by this program: it is kept (--force replaces it with the catalogue)");
    }
    try {
        WriteFileAtomically(fileName, html, { TLinkRule::Refuse, true });
    } catch (const EFileError& error) {
        throw EDodedizError("cannot write \"" + fileName + "\": " + error.Reason());
    }
}

// Does not force, so an index.html without our mark is kept and the returned line says so.
// Failures derived from std::exception end up in that line too, and do not reach the caller as
// exceptions.
std::string WriteWorkingFolderCatalogue(const TProject& job, IButtonForms* forms, const std::string& title)
{
    if (!HasPaymentLinksFile(""))
        return {};
    try {
        const TCatalogue catalogue = MakeCatalogue(job, "", forms, title);
        WriteCataloguePage("", CatalogueHtml(catalogue), false);
        return catalogue.Summary();
    } catch (const std::exception& error) {
        return std::string("The catalogue page was not written: ") + error.what();
    }
}

} // namespace dodediz
