// Cost of the amount text form in both directions, per value.
#include "base/EDodedizError.h"
#include "job/AmountText.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace dodediz;

namespace {

void BM_AmountToText(benchmark::State& state, double amount)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(amount);
        benchmark::DoNotOptimize(AmountToText(amount));
    }
}

// 1024 doubles with random bits: almost all need their exact digits.
void BM_AmountToTextRandomDoubles(benchmark::State& state)
{
    std::mt19937_64 rng(1);
    std::vector<double> values;
    while (values.size() < 1024) {
        const double x = std::bit_cast<double>(rng());
        if (std::isfinite(x))
            values.push_back(x);
    }
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(AmountToText(values[i++ & 1023]));
}

// 1024 prices with cents below 100000.
void BM_AmountToTextRandomPrices(benchmark::State& state)
{
    std::mt19937_64 rng(2);
    std::vector<double> values;
    for (int i = 0; i < 1024; ++i)
        values.push_back(static_cast<double>(rng() % 10000000) / 100.0);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(AmountToText(values[i++ & 1023]));
}

void BM_TextToAmount(benchmark::State& state, std::string text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TextToAmount(text));
}

void BM_TextToAmountInvalid(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            TextToAmount("12abc");
        } catch (const EDodedizError& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}

} // namespace

// Prices: typed with few digits (shortest digits), whole numbers, binary fractions.
BENCHMARK_CAPTURE(BM_AmountToText, price_19_95, 19.95);
BENCHMARK_CAPTURE(BM_AmountToText, price_8_03, 8.03);
BENCHMARK_CAPTURE(BM_AmountToText, whole_10, 10.0);
BENCHMARK_CAPTURE(BM_AmountToText, negative_1234567_891, -1234567.891);
// Large and small: exponent form.
BENCHMARK_CAPTURE(BM_AmountToText, large_1_5e300, 1.5e300);
BENCHMARK_CAPTURE(BM_AmountToText, small_5e_6, 5e-6);
// Exact digits: 16-17 digit values, the cut, the largest double, a subnormal.
BENCHMARK_CAPTURE(BM_AmountToText, exact_third, 0.3333333333333333);
BENCHMARK_CAPTURE(BM_AmountToText, exact_cut_12_345678901234567, 12.345678901234567);
BENCHMARK_CAPTURE(BM_AmountToText, exact_max, 1.7976931348623157e308);
BENCHMARK_CAPTURE(BM_AmountToText, exact_subnormal, 4.9406564584124654e-324);
// Slow path: the digits past the 17th are a run of nines or zeros, so the
// whole expansion is written out.
BENCHMARK_CAPTURE(BM_AmountToText, slow_run_of_nines, 0x1.79f4476d372a3p-28);
BENCHMARK_CAPTURE(BM_AmountToText, slow_1e22, 1e22);
BENCHMARK(BM_AmountToTextRandomDoubles);
BENCHMARK(BM_AmountToTextRandomPrices);

BENCHMARK_CAPTURE(BM_TextToAmount, price_19_95, std::string("19.95"));
BENCHMARK_CAPTURE(BM_TextToAmount, whole_10, std::string("10"));
BENCHMARK_CAPTURE(BM_TextToAmount, blanks_around, std::string("   1234567.891\t\r\n"));
BENCHMARK_CAPTURE(BM_TextToAmount, large_1_5e300, std::string("1.5E300"));
BENCHMARK_CAPTURE(BM_TextToAmount, long_third, std::string("0.3333333333333333333"));
BENCHMARK_CAPTURE(BM_TextToAmount, underflow, std::string("-1e-400"));
BENCHMARK_CAPTURE(BM_TextToAmount, longest_255, std::string("1") + std::string(254, '0'));
BENCHMARK(BM_TextToAmountInvalid);
BENCHMARK_MAIN();
