/*
 * Checks the product list and settings of TProject in memory, with no file involved. Products
 * enter as unique pointers, are looked at by position, and leave either to the caller, through
 * RemoveProduct or DeleteProduct, or by destruction. Names and AddAbc give the tests a common list
 * A, B, C and a way to compare its order, while TrackedProduct logs destruction to show when the
 * job lets go of what it owns.
 */
#include "TestSupport.h"

#include "base/EDodedizError.h"
#include "job/TProject.h"

#include <gtest/gtest.h>

using namespace dodediz;

namespace {

// A product that records when it is destroyed, to check ownership.
class TrackedProduct : public TProduct {
public:
    TrackedProduct(std::string name, std::vector<std::string>* log)
        : TProduct(std::move(name), "id", 1.0)
        , FLog(log)
    {
    }
    // The base part is still alive while this body runs, so the name can be read.
    ~TrackedProduct() override { FLog->push_back(GetName()); }

private:
    // Not owned; the log must outlive the products that write to it.
    std::vector<std::string>* FLog;
};

using dodediz::test::ErrorOf;

std::vector<std::string> Names(const TProject& job)
{
    std::vector<std::string> names;
    for (int i = 0; i < job.ProductCount(); ++i)
        names.push_back(job.GetProduct(i).GetName());
    return names;
}

TProject& AddAbc(TProject& job)
{
    for (const char* name : { "A", "B", "C" })
        job.AddProduct(std::make_unique<TProduct>(name, std::string("id-") + name, 1.5));
    return job;
}

} // namespace

TEST(TProject, NewJobIsEmpty)
{
    TProject job;
    EXPECT_EQ(job.ProductCount(), 0);
    EXPECT_EQ(job.GetSettings(), TJobSettings {});
    EXPECT_FALSE(job.GetShipping());
}

TEST(TProject, AddProductAppendsAndReturnsPosition)
{
    TProject job;
    EXPECT_EQ(job.AddProduct(std::make_unique<TProduct>("A", "1", 2.5)), 0);
    EXPECT_EQ(job.AddProduct(std::make_unique<TProduct>("A", "1", 2.5)), 1);
    EXPECT_EQ(job.ProductCount(), 2);
    EXPECT_NE(&job.GetProduct(0), &job.GetProduct(1)) << "equal values are still two products";
}

TEST(TProject, RemoveProductByIdentityHandsItBack)
{
    TProject job;
    AddAbc(job);
    // Taken before the removal, since the job is asked for this very object and not for one with
    // equal values.
    TProduct* b = &job.GetProduct(1);

    TRemovedProduct removed = job.RemoveProduct(b);
    EXPECT_EQ(removed.Index, 1);
    ASSERT_EQ(removed.Product.get(), b);
    EXPECT_EQ(removed.Product->GetName(), "B") << "the caller holds a valid product";
    EXPECT_EQ(Names(job), (std::vector<std::string> { "A", "C" }));

    // Removing it again, or an equal product that is not in the job, changes nothing.
    TProduct lookalike("A", "id-A", 1.5);
    // b still points to a live product because removed owns it, so the second call passes a valid
    // pointer that is merely no longer in the list.
    for (const TProduct* absent : { static_cast<const TProduct*>(b), static_cast<const TProduct*>(&lookalike) }) {
        TRemovedProduct again = job.RemoveProduct(absent);
        EXPECT_EQ(again.Index, -1);
        EXPECT_EQ(again.Product, nullptr);
        EXPECT_EQ(Names(job), (std::vector<std::string> { "A", "C" }));
    }
}

TEST(TProject, RemoveProductTakesTheFirstOfEqualNames)
{
    TProject job;
    job.AddProduct(std::make_unique<TProduct>("same", "1", 1));
    job.AddProduct(std::make_unique<TProduct>("same", "2", 2));
    TProduct* second = &job.GetProduct(1);
    // The pointer decides, not the name: position 1 goes and the product with id 1 stays.
    EXPECT_EQ(job.RemoveProduct(second).Index, 1);
    EXPECT_EQ(job.GetProduct(0).GetId(), "1");
}

TEST(TProject, DeleteProductHandsOverAndShifts)
{
    TProject job;
    AddAbc(job);
    auto a = job.DeleteProduct(0);
    EXPECT_EQ(a->GetName(), "A");
    EXPECT_EQ(Names(job), (std::vector<std::string> { "B", "C" }));
}

TEST(TProject, PositionsOutsideTheListFailAndChangeNothing)
{
    TProject job;
    AddAbc(job);
    struct Case {
        int index;
        const char* message;
    };
    // Valid positions are 0 to 2, so -1 and 3 are the nearest misses on each side. The lowest int
    // is written as a subtraction because 2147483648 does not fit an int literal.
    const Case cases[] = {
        { -1, "List index (-1) out of bounds" },
        { 3, "List index (3) out of bounds" },
        { -2147483647 - 1, "List index (-2147483648) out of bounds" },
        { 2147483647, "List index (2147483647) out of bounds" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { job.GetProduct(c.index); }), c.message) << c.index;
        EXPECT_EQ(ErrorOf([&] { job.DeleteProduct(c.index); }), c.message) << c.index;
        EXPECT_EQ(Names(job), (std::vector<std::string> { "A", "B", "C" }));
    }
    TProject empty;
    // In an empty job even position 0 is out of range.
    EXPECT_EQ(ErrorOf([&] { empty.GetProduct(0); }), "List index (0) out of bounds");
}

TEST(TProject, ClearingDestroysFromLastToFirst)
{
    // Declared outside the block so that it still exists when the job's destructor makes the
    // remaining products write to it.
    std::vector<std::string> destroyed;
    {
        TProject job;
        for (const char* name : { "A", "B", "C" })
            job.AddProduct(std::make_unique<TrackedProduct>(name, &destroyed));
        job.ClearProducts();
        EXPECT_EQ(job.ProductCount(), 0);
        EXPECT_EQ(destroyed, (std::vector<std::string> { "C", "B", "A" }));

        // Forgets the first three names, so that what follows is recorded on its own.
        destroyed.clear();
        job.ClearProducts(); // an empty job: nothing happens
        EXPECT_TRUE(destroyed.empty());

        for (const char* name : { "X", "Y" })
            job.AddProduct(std::make_unique<TrackedProduct>(name, &destroyed));
    }
    EXPECT_EQ(destroyed, (std::vector<std::string> { "Y", "X" })) << "the job destroys what it still owns";
}

TEST(TProject, ClearAllEmptiesTheListAndTheProductsButKeepsSettings)
{
    TProject job;
    AddAbc(job);
    job.SetPayPalUsername("seller@example.com");
    job.SetShipping(true);
    job.SetCurrency("EUR");

    test::FakeJobWindow window;
    // Filled by hand, as adding products to the job does not involve the window; ClearAll must
    // empty both.
    window.Lines = { "A", "B", "C" };
    job.ClearAll(window);

    EXPECT_TRUE(window.Lines.empty());
    EXPECT_EQ(job.ProductCount(), 0);
    EXPECT_EQ(job.GetPayPalUsername(), "seller@example.com");
    EXPECT_TRUE(job.GetShipping());
    EXPECT_EQ(job.GetCurrency(), "EUR");
}

TEST(TProject, SettersTakeAnyText)
{
    TProject job;
    job.SetPayPalUsername("");
    job.SetCertId(" spaced ");
    job.SetLocation("IT");
    job.SetReturnUrl("https://example.com/ok?a=1&b=2");
    // The explicit length keeps all 10 bytes; without it the string would end at the NUL after 3.
    job.SetCancelUrl(std::string("nul\0inside", 10));
    EXPECT_EQ(job.GetCertId(), " spaced ");
    EXPECT_EQ(job.GetLocation(), "IT");
    EXPECT_EQ(job.GetReturnUrl(), "https://example.com/ok?a=1&b=2");
    EXPECT_EQ(job.GetCancelUrl().size(), 10u);
}
