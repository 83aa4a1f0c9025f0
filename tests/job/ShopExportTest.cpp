// Product exports as shop systems and spreadsheets save them: their own
// headers and sample rows, as their documentation shows them, against the
// products they must give.

#include "ProductRows.h"
#include "TestSupport.h"

#include "job/ProductSheet.h"
#include "job/TProduct.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dodediz;
using dodediz::test::ErrorOf;

namespace {

using Row = dodediz::test::TProductRow;
using dodediz::test::Rows;

struct Export {
    const char* shop;
    std::string sheet;
    std::vector<Row> products;
    std::string used; // the note naming the columns
};

} // namespace

TEST(ShopExport, EachShopsExportImportsAsSaved)
{
    const std::vector<Export> exports = {
        // https://help.shopify.com/en/manual/products/import-export/using-csv: one row per
        // variant, the product's own fields on its first; an extra image has a row of its own.
        { "Shopify",
            "Handle,Title,Body (HTML),Vendor,Option1 Name,Option1 Value,Option2 Name,Option2 Value,Variant SKU,"
            "Variant Price,Image Src\n"
            "t-shirt,T-Shirt,<p>Soft</p>,Acme,Color,Red,Size,M,TS-RED-M,19.95,https://example.com/1.jpg\n"
            "t-shirt,,,,,Red,,L,TS-RED-L,19.95,\n"
            "t-shirt,,,,,Blue,,M,,21.00,\n"
            "t-shirt,,,,,,,,,,https://example.com/2.jpg\n"
            "mug,Mug,,Acme,Title,Default Title,,,MUG-1,8.50,https://example.com/3.jpg\n"
            "mug,,,,,,,,,,https://example.com/4.jpg\n"
            "cap,Cap,,Acme,Title,Default Title,,,,12.00,https://example.com/5.jpg\n"
            "cap,,,,,,,,,,https://example.com/6.jpg\n",
            { { "T-Shirt - Red / M", "TS-RED-M", 19.95 }, { "T-Shirt - Red / L", "TS-RED-L", 19.95 },
                { "T-Shirt - Blue / M", "t-shirt-Blue-M", 21 }, { "Mug", "MUG-1", 8.5 }, { "Cap", "cap", 12 } },
            "name from Title, id from Variant SKU or else Handle, amount from Variant Price" },
        // https://github.com/woocommerce/woocommerce/wiki/Product-CSV-Import-Schema: a
        // variable product without a price, its variations after it.
        { "WooCommerce",
            "ID,Type,SKU,Name,Published,Regular price,Sale price,Parent,Attribute 1 name,Attribute 1 value(s)\n"
            "46,variable,SKU-46,Hoodie,1,,,,Color,\"Blue, Red\"\n"
            "47,variation,SKU-46-BLUE,Hoodie - Blue,1,45,,id:46,Color,Blue\n"
            "48,variation,,Hoodie - Red,1,45,,SKU-46,Color,Red\n"
            "50,simple,SKU-50,Beanie,1,18,,,,\n",
            { { "Hoodie - Blue", "SKU-46-BLUE", 45 }, { "Hoodie - Red", "48", 45 }, { "Beanie", "SKU-50", 18 } },
            "name from Name, id from SKU or else ID, amount from Regular price" },
        // The same schema: Parent names a variation's product, "id:" and its ID or its SKU,
        // wherever the product stands in the export; a variation whose product is not in it
        // stands alone.
        { "WooCommerce, variations after other products",
            "ID,Type,SKU,Name,Published,Regular price,Sale price,Parent,Attribute 1 name,Attribute 1 value(s)\n"
            "46,variable,SKU-46,Hoodie,1,,,,Color,\"Blue, Red\"\n"
            "50,simple,SKU-50,Beanie,1,18,,,Color,Red\n"
            "47,variation,SKU-46-BLUE,Hoodie - Blue,1,45,,id:46,Color,Blue\n"
            "48,variation,,,1,44,,SKU-46,Color,Red\n"
            "51,simple,SKU-51,Scarf,1,20,,,,\n"
            "49,variation,SKU-99-L,Cap - Large,1,12,,SKU-99,Size,Large\n",
            { { "Beanie", "SKU-50", 18 }, { "Hoodie - Blue", "SKU-46-BLUE", 45 }, { "Hoodie - Red", "48", 44 },
                { "Scarf", "SKU-51", 20 }, { "Cap - Large", "SKU-99-L", 12 } },
            "name from Name, id from SKU or else ID, amount from Regular price" },
        // Etsy's Shop Manager, Download Data: listings, in English and in Italian.
        { "Etsy", "TITLE,DESCRIPTION,PRICE,CURRENCY_CODE,QUANTITY,TAGS,SKU\nMug,Hand made,24.00,EUR,3,,ETSY-1\n",
            { { "Mug", "ETSY-1", 24 } }, "name from TITLE, id from SKU, amount from PRICE" },
        { "Etsy in Italian",
            "TITOLO;DESCRIZIONE;PREZZO;CODICE_VALUTA;QUANTITA;SKU\nTazza;Fatta a mano;24,50;EUR;3;ETSY-2\n",
            { { "Tazza", "ETSY-2", 24.5 } }, "name from TITOLO, id from SKU, amount from PREZZO" },
        // Square's item library export: one row per variation, the item's name on each, and
        // the token Square gives each variation
        // (https://squareup.com/help/es/ca/article/8211-item-import-spreadsheet-glossary).
        { "Square",
            "Token,Item Name,Variation Name,SKU,Description,Category,Price\n"
            "7A2B,Tee,Small,TEE-S,,Shirts,$15.00\n7A2C,Tee,Large,,,Shirts,$16.00\n",
            { { "Tee - Small", "TEE-S", 15 }, { "Tee - Large", "7A2C", 16 } },
            "name from Item Name, id from SKU or else Token, amount from Price" },
        // eBay File Exchange: its Info line before the header, a listing's variations after it.
        { "eBay File Exchange",
            "Info,Version=1.0.0,Template=fx_category_template_EBAY_US\n"
            "*Action(SiteID=US|Country=US|Currency=USD|Version=1193),CustomLabel,*Category,*Title,*StartPrice,"
            "Relationship,RelationshipDetails\n"
            "Add,EB-1,11450,Leather Belt,,,Color=Brown;Black\n"
            ",EB-1-BR,,,25.00,Variation,Color=Brown\n"
            ",EB-1-BK,,,26.00,Variation,Color=Black\n",
            { { "Leather Belt - Brown", "EB-1-BR", 25 }, { "Leather Belt - Black", "EB-1-BK", 26 } },
            "name from *Title, id from CustomLabel, amount from *StartPrice" },
        // eBay Seller Hub's active listings report: eBay's item number and the seller's label.
        { "eBay Seller Hub",
            "Item number,Title,Custom label (SKU),Available quantity,Current price\n"
            "1234567890,Mug,EB-MUG,3,$12.00\n",
            { { "Mug", "EB-MUG", 12 } },
            "name from Title, id from Custom label (SKU) or else Item number, amount "
            "from Current price" },
        // PrestaShop's product import file: the shop's number and the seller's reference.
        { "PrestaShop",
            "Product ID;Active (0/1);Name *;Categories (x,y,z...);Price tax excluded;Reference #;Quantity\n"
            "12;1;Mug;Home;8,33;REF-12;5\n",
            { { "Mug", "REF-12", 8.33 } },
            "name from Name *, id from Reference # or else Product ID, amount from "
            "Price tax excluded" },
        // https://experienceleague.adobe.com/docs/commerce-admin/systems/data-transfer/import/product-import.html
        { "Magento",
            "sku,store_view_code,attribute_set_code,product_type,name,price\n"
            "MG-1,,Default,simple,Mug,\"1,234.50\"\n",
            { { "Mug", "MG-1", 1234.5 } }, "name from name, id from sku, amount from price" },
        // https://support.bigcommerce.com/s/article/Importing-Exporting-Products: a Product row, its
        // SKU rows named by their options, at the product's price unless they give one.
        { "BigCommerce",
            "Item Type,Product ID,Product Name,Product Type,Product Code/SKU,Price\n"
            "Product,101,Tee,P,TEE,20.00\nSKU,,[S]Size=Small,,TEE-S,\nSKU,,[S]Size=Large,,TEE-L,22.00\n",
            { { "Tee - Small", "TEE-S", 20 }, { "Tee - Large", "TEE-L", 22 } },
            "name from Product Name, id from Product Code/SKU or else Product ID, amount from Price" },
        // Wix's product export: a Product row and its Variant rows.
        { "Wix",
            "handleId,fieldType,name,sku,price,productOptionName1,productOptionDescription1\n"
            "prod1,Product,Tee,,20,Size,\"S,M\"\nprod1,Variant,,TEE-S,,,S\nprod1,Variant,,TEE-M,22,,M\n",
            { { "Tee - S", "TEE-S", 20 }, { "Tee - M", "TEE-M", 22 } },
            "name from name, id from sku or else handleId, amount from price" },
        // Ecwid's export: its [PRODUCTS] line first.
        { "Ecwid",
            "[PRODUCTS]\ntype,product_internal_id,product_sku,product_name,product_price\n"
            "product,123,EC-1,Mug,\"\xE2\x82\xAC 8,50\"\n",
            { { "Mug", "EC-1", 8.5 } },
            "name from product_name, id from product_sku or else product_internal_id, "
            "amount from product_price" },
        // Google Merchant Center's product data: tab separated, the price with its currency.
        { "Google Merchant Center",
            "id\ttitle\tdescription\tlink\tprice\titem_group_id\n"
            "GMC-1\tMug\tA mug\thttps://example.com/mug\t15.00 USD\t\n",
            { { "Mug", "GMC-1", 15 } }, "name from title, id from id, amount from price" },
        // Amazon's active listings report: tab separated, Amazon's listing id and the seller's SKU.
        { "Amazon",
            "item-name\titem-description\tlisting-id\tseller-sku\tprice\tquantity\n"
            "Mug\tA mug\t0123ABC\tAMZ-1\t12.99\t4\n",
            { { "Mug", "AMZ-1", 12.99 } },
            "name from item-name, id from seller-sku or else listing-id, amount from "
            "price" },
        // Lightspeed Retail's product export: the shop's id, the seller's SKU, variants by handle.
        { "Lightspeed",
            "id,handle,sku,name,variant_option_one_name,variant_option_one_value,retail_price\n"
            "0a1b,tee,LS-TEE-S,Tee,Size,S,20\n0a1c,tee,LS-TEE-M,Tee,Size,M,20\n",
            { { "Tee - S", "LS-TEE-S", 20 }, { "Tee - M", "LS-TEE-M", 20 } },
            "name from name, id from sku, else handle or else id, amount from retail_price" },
        // The X-Cart import format: its [PRODUCTS] block, each column's name after a "!"
        // (https://networkingbizz.freshdesk.com/support/solutions/articles/43000687373-x-cart-import-format-third-party-store-).
        { "X-Cart", "[PRODUCTS]\n!PRODUCTCODE,!PRODUCT,!PRICE\nXC-1,Mug,8.50\n", { { "Mug", "XC-1", 8.5 } },
            "name from !PRODUCT, id from !PRODUCTCODE, amount from !PRICE" },
        // OpenCart's export: a language in the name's header, the model where the SKU is empty.
        { "OpenCart", "product_id,name(en-gb),model,sku,price\n42,Mug,MOD-42,,8.0000\n", { { "Mug", "MOD-42", 8 } },
            "name from name(en-gb), id from sku, else model or else product_id, amount "
            "from price" },
    };
    for (const Export& e : exports) {
        SCOPED_TRACE(e.shop);
        TProductSheet sheet;
        ASSERT_EQ(ErrorOf([&] { sheet = ReadProductSheetReport(e.sheet, "export.csv"); }), "<no error>");
        EXPECT_EQ(Rows(sheet.Products), e.products);
        ASSERT_FALSE(sheet.Notes.empty());
        EXPECT_EQ(sheet.Notes.front(), e.used);
    }
}

TEST(ShopExport, SheetsAreReadInTheEncodingTheirProgramSaved)
{
    const auto utf16 = [](const std::string& ascii, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii) {
            const std::string unit = c == '\x01' ? std::string("\x00\xE9", 2) : std::string { '\0', c };
            bytes += bigEndian ? unit : std::string { unit[1], unit[0] };
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::string sheet;
        std::string name;
        const char* note; // the second note, "" for none
    };
    const Case cases[] = {
        { "UTF-8 with its mark", "\xEF\xBB\xBFname,id,amount\nCaf\xC3\xA9,C1,3\n", "Caf\xC3\xA9", "" },
        { "windows-1252 from Excel", "name;id;amount\r\nCaf\xE9 \x80;C1;3\r\n", "Caf\xC3\xA9 \xE2\x82\xAC",
            "export.csv is not UTF-8 text: it was read as windows-1252" },
        // Excel's "Unicode Text": UTF-16 with its mark, tab separated; \x01 stands for e acute.
        { "UTF-16 little-endian", utf16("name\tid\tamount\r\nCaf\x01\tC1\t3\r\n", false), "Caf\xC3\xA9", "" },
        { "UTF-16 big-endian", utf16("name\tid\tamount\nCaf\x01\tC1\t3\n", true), "Caf\xC3\xA9", "" },
    };
    for (const Case& c : cases) {
        TProductSheet sheet;
        ASSERT_EQ(ErrorOf([&] { sheet = ReadProductSheetReport(c.sheet, "export.csv"); }), "<no error>") << c.what;
        ASSERT_EQ(sheet.Products.size(), 1u) << c.what;
        EXPECT_EQ(sheet.Products[0]->GetName(), c.name) << c.what;
        EXPECT_EQ(sheet.Notes.size() > 1 ? sheet.Notes[1] : "", c.note) << c.what;
    }
}

TEST(ShopExport, AmountsAreReadAsSpreadsheetsShowThem)
{
    struct Case {
        const char* sheet; // the header and one row
        double amount; // -1: refused
        const char* error;
    };
    const Case cases[] = {
        { "name,id,amount\nMug,M1,$19.95\n", 19.95, "" },
        { "name;id;amount\nMug;M1;19,95 \xE2\x82\xAC\n", 19.95, "" },
        { "name,id,amount\nMug,M1,15.00 USD\n", 15, "" },
        { "name,id,amount\nMug,M1,EUR 15\n", 15, "" },
        { "name,id,amount\nMug,M1,\"1,234.56\"\n", 1234.56, "" },
        { "name;id;amount\nMug;M1;1.234,56\n", 1234.56, "" },
        { "name;id;amount\nMug;M1;1\xC2\xA0"
          "234,56\n",
            1234.56, "" }, // a no-break space
        { "name,id,amount\nMug,M1,1'234.56\n", 1234.56, "" },
        { "name,id,amount\nMug,M1,\"19,95\"\n", 19.95, "" }, // a quoted decimal comma in a comma sheet
        { "name,id,amount\nMug,M1,1.234.567\n", 1234567, "" },
        { "name,id,amount\nMug,M1,0.125\n", 0.125, "" },
        { "name,id,amount\nMug,M1,1234.567\n", 1234.567, "" },
        { "name,id,amount\nMug,M1,-$5.00\n", -5, "" },
        { "name,id,amount\nMug,M1,1E3\n", 1000, "" },
        { "name,id,amount\nMug,M1,\"1,234\"\n", -1,
            "export.csv:2: \"1,234\" could be 1234 or 1.234: write it without grouping, or with all its decimals" },
        { "name,id,amount\nMug,M1,1.234\n", -1,
            "export.csv:2: \"1.234\" could be 1234 or 1.234: write it without grouping, or with all its decimals" },
        { "name,id,amount\nMug,M1,\"1,23,456\"\n", -1, "export.csv:2: \"1,23,456\" is an invalid float" },
        { "name,id,amount\nMug,M1,12 dollars\n", -1, "export.csv:2: \"12 dollars\" is an invalid float" },
    };
    for (const Case& c : cases) {
        if (c.amount == -1) {
            EXPECT_EQ(ErrorOf([&] { ReadProductSheet(c.sheet, "export.csv"); }), c.error) << c.sheet;
            continue;
        }
        std::vector<std::unique_ptr<TProduct>> products;
        ASSERT_EQ(ErrorOf([&] { products = ReadProductSheet(c.sheet, "export.csv"); }), "<no error>") << c.sheet;
        ASSERT_EQ(products.size(), 1u);
        EXPECT_EQ(products[0]->GetAmount(), c.amount) << c.sheet;
    }
}

TEST(ShopExport, WhatIsNoSheetOrNoProductIsSaidSo)
{
    struct Case {
        std::string sheet;
        const char* error; // "": imported
    };
    const Case cases[] = {
        { std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml....xl/workbook.xml",
            "export.csv is a damaged Excel workbook (.xlsx): its ZIP container cannot be read (Not a zip archive)" },
        { std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "mimetypeapplication/vnd.oasis.opendocument.spreadsheet",
            "export.csv is a damaged OpenDocument spreadsheet (.ods): its ZIP container cannot be read (Not a zip "
            "archive)" },
        // Lines of blanks or control characters are blank lines wherever they stand.
        { "name,id,amount\nMug,M1,1\n \n", "" },
        { "name\tid\tamount\nMug\tM1\t1\n\t\n", "" },
        { "name,id,amount\r\nMug,M1,1\r\n\x1A", "" },
        { "\n \nname,id,amount\n\x1A\nMug,M1,1\n", "" },
        { "name,id,amount\nMug,,1\n", "export.csv:2: the row's id is empty" },
        { "name,amount\nMug,1\n", "export.csv:1: the header names no id column" },
    };
    for (const Case& c : cases) {
        const std::string error = ErrorOf([&] { ReadProductSheet(c.sheet, "export.csv"); });
        EXPECT_EQ(error, *c.error ? c.error : "<no error>") << c.sheet;
    }
}

TEST(ShopExport, TheImportSaysWhatItSkippedAndWhatPayPalWillRefuse)
{
    const std::string longName(130, 'n');
    const TProductSheet sheet = ReadProductSheetReport(
        "Shop export\n\nname,id,amount\nMug,M1,1\n" + longName + ",L1,2\nCup,C1,3\n", "export.csv");
    ASSERT_EQ(sheet.Products.size(), 3u);
    EXPECT_EQ(sheet.Notes,
        (std::vector<std::string> { "name from name, id from id, amount from amount",
            "lines 1 to 2 before the header were skipped",
            "1 product has a name or id over PayPal's 127 bytes, which PayPal refuses in a button: line 5" }));
    // The seller names the columns: no guess is made for those.
    const TProductSheet chosen = ReadProductSheetReport(
        "Title,Internal,Code,Cost,Price\nMug,7,M-1,2,9\n", "export.csv", { "Title", "Code", "Price" });
    ASSERT_EQ(chosen.Products.size(), 1u);
    EXPECT_EQ(chosen.Products[0]->GetId(), "M-1");
    EXPECT_EQ(chosen.Products[0]->GetAmount(), 9);
    EXPECT_EQ(ErrorOf([] {
        ReadProductSheetReport("a,b\n1,2\n", "export.csv", { "Title", "", "" });
    }),
        "export.csv:1: --columns name=Title: no column is called \"Title\"");
}
