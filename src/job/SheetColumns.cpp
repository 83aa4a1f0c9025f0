#include "job/SheetColumns.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace dodediz {

namespace {

// Header names as the shops write them, normalised (small letters, words
// apart). Documented exports: Shopify (Title, Handle, Variant SKU, Variant
// Price, Option1 Value), WooCommerce (Name, SKU, ID, Regular price, Type,
// Parent), Etsy (TITLE, PRICE, SKU; TITOLO, PREZZO), Square (Token, Item
// Name, Variation Name, SKU, Price), eBay (Title, Custom label (SKU),
// Current price; File Exchange *Title, CustomLabel, *StartPrice,
// Relationship, RelationshipDetails), PrestaShop (Name *, Reference #, Price
// tax excluded), Magento (name, sku, price), BigCommerce (Item Type, Product
// Name, Product Code/SKU, Price), Wix (handleId, fieldType, name, sku,
// price), Ecwid (product_name, product_sku, product_price), Google Merchant
// Center (title, id, price, item_group_id), Amazon (item-name, seller-sku,
// price), Lightspeed (name, sku, handle, retail_price), OpenCart
// (name(en-gb), model, sku, price).
constexpr std::array<std::string_view, 28> NameHeaders { "name", "title", "item name", "product name", "product title",
    "item title", "listing title", "product", "item", "nome", "nome prodotto", "titolo", "nom", "nom du produit",
    "titre", "nombre", "nombre del producto", "titulo", "t\xC3\xADtulo", "titel", "artikelname", "produktname",
    "bezeichnung", "naam", "productnaam", "item name en", "nazwa", "namn" };

// The id columns by how much they are the seller's own code.
constexpr std::array<std::array<std::string_view, 12>, 5> IdHeaders { {
    { "sku", "variant sku", "seller sku", "custom label", "custom label sku", "product code sku", "product sku",
        "sku code", "item sku", "merchant sku", "codice sku", "artikelnummer" },
    { "reference", "reference code", "ref", "riferimento",
        "r\xC3\xA9"
        "f\xC3\xA9rence",
        "referencia", "referenz", "codice riferimento", "product reference", "", "", "" },
    { "product code", "productcode", "item code", "code", "codice", "codice prodotto", "code produit",
        "c\xC3\xB3"
        "digo",
        "item number", "item no", "article number", "part number" },
    { "model", "mpn", "modello", "mod\xC3\xA8le", "modelo", "model number", "", "", "", "", "", "" },
    { "id", "product id", "item id", "variant id", "listing id", "product internal id", "post id", "entity id",
        "itemid", "item id number", "", "" },
} };

// A shop's export names each kind of id once or twice, and a variant's
// options in a few columns (six at most in Wix's and BigCommerce's); a
// header that repeats a name takes part with its first columns only, so
// that a row costs the same whatever its header repeats.
constexpr std::size_t ColumnsOfAnIdKind = 4;
constexpr std::size_t OptionColumns = 10;

constexpr std::array<std::string_view, 5> FallbackHeaders { "token", "handle", "handle id", "url handle",
    "product handle" };
// A column every row of a product carries, and one that only its variants
// carry, naming the product's row (WooCommerce's "Parent": "id:46" or a SKU).
constexpr std::array<std::string_view, 5> GroupHeaders { "handle", "handle id", "url handle", "product handle",
    "item group id" };
constexpr std::array<std::string_view, 2> ParentHeaders { "parent", "parent sku" };
constexpr std::array<std::string_view, 5> KindHeaders { "type", "item type", "field type", "relationship",
    "product type" };

// By preference: the price a buyer pays before a sale.
constexpr std::array<std::string_view, 24> AmountHeaders { "amount", "price", "variant price", "regular price",
    "retail price", "current price", "start price", "buy it now price", "price tax included", "price tax excluded",
    "final price", "base price", "product price", "default price", "sell price", "selling price", "unit price",
    "prezzo", "prix", "precio", "preis", "verkaufspreis", "prijs", "sale price" };

// "Option1 Value", "Attribute 1 value(s)", "Variation Name", ...: the
// normalised header with each number made "#".
constexpr std::array<std::string_view, 11> OptionHeaders { "option # value", "attribute # value", "attribute # values",
    "attribute # value s", "variation name", "relationship details", "variant option one value",
    "variant option two value", "variant option three value", "product option description #", "variation # value" };

bool IsOptionHeader(const std::string& header)
{
    std::string shape;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (!IsAsciiDigit(header[i])) {
            shape.push_back(header[i]);
            continue;
        }
        if (!shape.empty() && shape.back() != ' ')
            shape.push_back(' ');
        shape.push_back('#');
        while (i + 1 < header.size() && IsAsciiDigit(header[i + 1]))
            ++i;
        if (i + 1 < header.size() && header[i + 1] != ' ')
            shape.push_back(' ');
    }
    return std::find(OptionHeaders.begin(), OptionHeaders.end(), shape) != OptionHeaders.end();
}

// Small letters, camel case and punctuation made blanks, blanks folded:
// "Custom label (SKU)" -> "custom label sku", "*StartPrice" -> "start price".
std::string Normalised(std::string_view header, bool dropParentheses)
{
    std::string spaced;
    char previous = ' ';
    int depth = 0;
    for (char c : TrimBlanksAndControls(header)) {
        if (dropParentheses && c == '(') {
            ++depth;
            continue;
        }
        if (dropParentheses && c == ')' && depth > 0) {
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        if (c >= 'A' && c <= 'Z' && previous >= 'a' && previous <= 'z')
            spaced.push_back(' ');
        const bool punctuation = std::string_view("_-/()#*:.?!,;'\"").find(c) != std::string_view::npos;
        spaced.push_back(punctuation || IsBlankOrControl(c) ? ' ' : FoldAsciiCase(c));
        previous = c;
    }
    std::string folded;
    for (char c : spaced) {
        if (c == ' ' && (folded.empty() || folded.back() == ' '))
            continue;
        folded.push_back(c);
    }
    while (!folded.empty() && folded.back() == ' ')
        folded.pop_back();
    return folded;
}

// The first column whose header (either form) is one of `names`, by the
// order of `names`.
template<std::size_t N>
std::size_t Find(const std::vector<std::array<std::string, 2>>& headers, const std::array<std::string_view, N>& names)
{
    for (std::string_view name : names) {
        for (std::size_t at = 0; at < headers.size(); ++at) {
            if (!name.empty() && (headers[at][0] == name || headers[at][1] == name))
                return at;
        }
    }
    return TSheetColumns::None;
}

// The id columns by kind, each kind's by the order of its names, then of
// the columns.
void FindIdColumns(const std::vector<std::array<std::string, 2>>& headers, TSheetColumns& columns)
{
    std::vector<bool> taken(headers.size());
    for (std::size_t kind = 0; kind < IdHeaders.size(); ++kind) {
        // The last kind is the shop's own number for the row.
        std::vector<std::size_t>& list = kind + 1 == IdHeaders.size() ? columns.Internal : columns.Ids;
        const std::size_t start = list.size();
        for (std::string_view name : IdHeaders[kind]) {
            for (std::size_t at = 0; at < headers.size() && list.size() - start < ColumnsOfAnIdKind; ++at) {
                const bool named = !name.empty() && (headers[at][0] == name || headers[at][1] == name);
                if (named && !taken[at] && at != columns.Name && at != columns.Amount) {
                    list.push_back(at);
                    taken[at] = true;
                }
            }
        }
    }
}

std::size_t Chosen(const std::vector<std::string>& header, const std::string& wanted, const char* role)
{
    for (std::size_t at = 0; at < header.size(); ++at) {
        if (SameIgnoringAsciiCase(TrimBlanksAndControls(header[at]), TrimBlanksAndControls(wanted)))
            return at;
    }
    throw EDodedizError("--columns " + std::string(role) + "=" + wanted + ": no column is called \"" + wanted + "\"");
}

} // namespace

TSheetColumns FindSheetColumns(const std::vector<std::string>& header, const TSheetColumnChoice& choice)
{
    std::vector<std::array<std::string, 2>> headers;
    headers.reserve(header.size());
    for (const std::string& text : header)
        headers.push_back({ Normalised(text, false), Normalised(text, true) });

    TSheetColumns columns;
    columns.Name = choice.Name.empty() ? Find(headers, NameHeaders) : Chosen(header, choice.Name, "name");
    columns.Amount = choice.Amount.empty() ? Find(headers, AmountHeaders) : Chosen(header, choice.Amount, "amount");
    if (!choice.Id.empty())
        columns.Ids.push_back(Chosen(header, choice.Id, "id"));
    else
        FindIdColumns(headers, columns);
    columns.Fallback = Find(headers, FallbackHeaders);
    columns.Group = Find(headers, GroupHeaders);
    columns.Parent = Find(headers, ParentHeaders);
    columns.Kind = Find(headers, KindHeaders);
    for (std::size_t at = 0; at < headers.size() && columns.Options.size() < OptionColumns; ++at) {
        if (IsOptionHeader(headers[at][0]))
            columns.Options.push_back(at);
    }
    return columns;
}

} // namespace dodediz
