#include "halvo_base/json/json_reader.h"

#include <benchmark/benchmark.h>

using halvo_base::Json;

// Reading a typical record through the lenient helpers.
static void BM_ReadRecord(benchmark::State &state)
{
    const auto doc = *halvo_base::parseJson(std::string_view(
        R"({"id":"m-1","name":"alpha","status":"online","cpu":0.42,"tags":["a","b"],"count":7,"ok":true})"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(halvo_base::readString(doc, "name"));
        benchmark::DoNotOptimize(halvo_base::readDouble(doc, "cpu"));
        benchmark::DoNotOptimize(halvo_base::readStringList(doc, "tags"));
        benchmark::DoNotOptimize(halvo_base::readInt(doc, "count"));
        benchmark::DoNotOptimize(halvo_base::readBool(doc, "ok"));
    }
}
BENCHMARK(BM_ReadRecord);

BENCHMARK_MAIN();
