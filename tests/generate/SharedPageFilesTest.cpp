// Products of one job that make the same page, and how the final box names
// them.
#include "generate/SharedPageFiles.h"
#include "job/TProject.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace dodediz;

namespace dodediz {

// Readable pages in test failures.
static void PrintTo(const TSharedPage& page, std::ostream* out)
{
    *out << '{' << page.FileName << ", " << page.Products << '}';
}

} // namespace dodediz

TEST(SharedPageFiles, NamesThatMakeTheSamePageAreCounted)
{
    using namespace std::string_literals;
    // The count passed to the function stands apart from the list of names, so a case can ask
    // about fewer products than its job holds.
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int count;
        std::vector<TSharedPage> shared;
    };
    // Names must match byte for byte after the blanks are put in: "Mug", "mug" and "Mug " stay
    // three pages. With a count of 2, the names A, B, A share nothing, because the second A lies
    // past the count.
    const Case cases[] = {
        { "all apart", { "Mug", "Cap", "mug", "Mug " }, 4, {} },
        { "separators become blanks", { "Red/Mug", "Cap", "Red:Mug", "Red Mug", "Red\\Mug" }, 5,
            { { "Red Mug.htm", 4 } } },
        { "quotes, line breaks and NUL", { "a\"b", "a\rb", "a\nb", "a\0b"s, "ab" }, 5, { { "a b.htm", 4 } } },
        { "in the order of their first product", { "B", "A", "C", "A", "B", "A" }, 6,
            { { "B.htm", 2 }, { "A.htm", 3 } } },
        { "only the products counted", { "A", "B", "A" }, 2, {} },
        { "no product", {}, 0, {} },
    };
    // Each case gets a new job, so products do not pile up from one case to the next.
    for (const auto& c : cases) {
        TProject job;
        for (const auto& name : c.names)
            job.AddProduct(std::make_unique<TProduct>(name, "id", 1));
        EXPECT_EQ(FindSharedPages(job, c.count), c.shared) << c.what;
    }
}

TEST(SharedPageFiles, EachSharedPageIsOneLineOfTheBox)
{
    EXPECT_EQ(SharedPageLines({}), "");
    // A carriage return separates the lines and none follows the last one.
    EXPECT_EQ(SharedPageLines({ { "Red Mug.htm", 3 }, { "Cap.htm", 2 } }),
        "\"Red Mug.htm\" was made by 3 products: only the last one's button is in it.\r"
        "\"Cap.htm\" was made by 2 products: only the last one's button is in it.");

    // A huge name is cut to its start, never inside a character.
    const std::string huge = std::string(199, 'x') + "\xC3\xA9" + std::string(1 << 20, 'y') + ".htm";
    // The two bytes of the accented letter are the 200th and 201st, so a cut after 200 bytes would
    // split it. The expected text leaves the letter out whole and ends after the 199th x.
    EXPECT_EQ(SharedPageLines({ { huge, 2 } }),
        "\"" + std::string(199, 'x') + "...\" was made by 2 products: only the last one's button is in it.");
}
