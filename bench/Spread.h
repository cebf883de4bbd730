#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

/** With --benchmark_repetitions the summary gives the spread beside the median: the smallest
    and the largest of the repetitions (`BENCHMARK (name)->Apply (withSpread)`). */
inline void withSpread (benchmark::internal::Benchmark* bench)
{
    bench
        ->ComputeStatistics ("min", [] (const std::vector<double>& v)
                             { return v.empty() ? 0.0 : *std::min_element (v.begin(), v.end()); })
        ->ComputeStatistics ("max", [] (const std::vector<double>& v)
                             { return v.empty() ? 0.0 : *std::max_element (v.begin(), v.end()); });
}
