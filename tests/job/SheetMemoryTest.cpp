// What reading a sheet holds at its peak, counted by this program's own
// operator new, which every allocation of the test goes through.

#include "job/ProductSheet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace {

std::atomic<std::size_t> BytesInUse { 0 };
std::atomic<std::size_t> PeakBytes { 0 };

// Each block starts with its size, so that delete can count it back.
struct alignas(std::max_align_t) TBlockHeader {
    std::size_t Size;
};

} // namespace

void* operator new(std::size_t size)
{
    void* block = std::malloc(sizeof(TBlockHeader) + size);
    if (!block)
        throw std::bad_alloc();
    static_cast<TBlockHeader*>(block)->Size = size;
    const std::size_t now = BytesInUse.fetch_add(size) + size;
    std::size_t peak = PeakBytes.load();
    while (now > peak && !PeakBytes.compare_exchange_weak(peak, now)) { }
    return static_cast<TBlockHeader*>(block) + 1;
}

void operator delete(void* memory) noexcept
{
    if (!memory)
        return;
    TBlockHeader* block = static_cast<TBlockHeader*>(memory) - 1;
    BytesInUse.fetch_sub(block->Size);
    std::free(block);
}

void operator delete(void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

namespace {

using namespace dodediz;

// The most bytes `action` had allocated at once.
std::size_t PeakOf(const std::function<void()>& action)
{
    const std::size_t before = BytesInUse.load();
    PeakBytes.store(before);
    action();
    return PeakBytes.load() - before;
}

TEST(SheetMemory, AHeaderThatRepeatsAnIdColumnCostsItsOwnBytesAndNothingPerRow)
{
    // The same 5,000 products under a header that names the id column once,
    // and under one that names it 1,000 times.
    const auto sheet = [](const std::string& id, int repeats) {
        std::string text = "name,price";
        for (int i = 0; i < repeats; ++i)
            text += "," + id;
        text += "\n";
        for (int i = 0; i < 5000; ++i)
            text += "Mug " + std::to_string(i) + ",1.5,M-" + std::to_string(i) + "\n";
        return text;
    };
    for (const char* id : { "sku", "Product ID" }) {
        SCOPED_TRACE(id);
        const std::string once = sheet(id, 1);
        const std::string repeated = sheet(id, 1000);
        std::size_t products = 0;
        const auto read = [&products](const std::string& text) {
            return PeakOf([&] { products = ReadProductSheet(text, "shop.csv").size(); });
        };
        const std::size_t peakOnce = read(once);
        ASSERT_EQ(products, 5000u);
        const std::size_t peakRepeated = read(repeated);
        ASSERT_EQ(products, 5000u);
        // The longer header as the header search splits and compares it: a
        // few dozen bytes for each of its bytes.
        EXPECT_LE(peakRepeated, peakOnce + 64 * (repeated.size() - once.size()))
            << "once: " << peakOnce << " bytes, repeated: " << peakRepeated << " bytes";
    }
}

} // namespace
