#pragma once

#include <string>
#include <vector>

namespace dodediz {

class IButtonForms;
class TProject;

// One product of a catalogue, as its page shows it.
struct TCatalogueProduct {
    std::string Name; // as the seller typed it
    std::string Id;
    std::string Price; // for people: "9.99 USD", "1500 JPY"
    std::string Link; // its Payment Link, in PayPal's own form; empty: none
    std::string Encrypted; // its encrypted Buy Now data, when it has no link; empty: none
    std::string Problem; // why it has neither
    std::string PageName; // its page's name without ".htm": the name of its QR code's picture
};

// The job's products with how each is bought: a Payment Link of the links
// file that sells exactly that product (the pages' rule), or else an
// encrypted Buy Now form made now from the job as it is, or neither.
struct TCatalogue {
    std::string Title;
    bool Sandbox = false; // the forms post to PayPal's sandbox (DODEDIZ_SANDBOX=1)
    std::vector<TCatalogueProduct> Products;
    std::vector<std::string> Warnings; // of the key files, each once
    std::string LinksProblem; // why the links file could not be read; empty when it could, or there is none

    int WithLink() const;
    int WithForm() const;
    int Neither() const;

    // "index.html: 300 products, 290 with a Payment Link, 8 with a Buy Now
    // button, 2 that cannot be bought yet"
    std::string Summary() const;
};

// The catalogue of the job's products in the job's order, with the links
// file and the key files of `folder` ("" for the current one). `forms`
// makes the Buy Now forms (nullptr: none, every product without a link is
// then one that cannot be bought).
TCatalogue MakeCatalogue(const TProject& job, const std::string& folder, IButtonForms* forms, std::string title);

// The page's name in the folder.
constexpr const char* CataloguePageName = "index.html";

// The whole catalogue as one page that stands alone: HTML5 in UTF-8, its
// style inline, each QR code an inline SVG, no script; one column on a
// narrow screen; printed without its buttons, with its QR codes. Every text
// of the job or the links file is escaped where it stands.
std::string CatalogueHtml(const TCatalogue& catalogue);

// Whether the text is a page this program wrote: it carries our mark.
bool IsOurCataloguePage(const std::string& text);

// Writes the page as the folder's index.html, replacing one only when this
// program wrote it or `force`. Fails with EDodedizError saying which.
void WriteCataloguePage(const std::string& folder, const std::string& html, bool force);

// What the window does after a sync of the Payment Links or a Generate run:
// where the working folder keeps links, its catalogue page made anew. The
// line for the final box (the page's summary, or why it was not written);
// empty when the folder keeps no links.
std::string WriteWorkingFolderCatalogue(const TProject& job, IButtonForms* forms, const std::string& title);

} // namespace dodediz
