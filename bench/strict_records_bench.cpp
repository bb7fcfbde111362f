#include "gateway_admin/models/gateway_records.h"
#include "halvo_attention/models/attention_records.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_base/json/strict_reader.h"

#include <benchmark/benchmark.h>

using halvo_base::Json;

namespace {

constexpr int kCount = 5000;

// Answer bodies as the services send them, each with kCount entries.
QByteArray usageBody()
{
    Json list = Json::array();
    for (int i = 0; i < kCount; ++i) {
        list.push_back({{"id", "u-" + std::to_string(i)}, {"agent_id", "a1"}, {"service_id", "s1"},
                        {"grant_id", nullptr}, {"method", "POST"}, {"path", "/v1/chat"},
                        {"upstream_url", "https://api.example/v1/chat"}, {"request_size_bytes", 1200},
                        {"request_content_type", "application/json"}, {"status_code", 200},
                        {"response_size_bytes", 5400}, {"response_content_type", "application/json"},
                        {"latency_ms", 820}, {"user_agent", "agent/1.0"}, {"request_id", "r"}, {"error", nullptr},
                        {"cost_amount", 0.0123}, {"input_units", 300}, {"output_units", 900},
                        {"created_at", "2025-03-01T10:00:00.123456Z"}, {"agent_name", "Orlek"},
                        {"service_name", "Chat"}});
    }
    return halvo_base::dumpJson(Json{{"entries", list}});
}

QByteArray attentionBody()
{
    Json list = Json::array();
    for (int i = 0; i < kCount; ++i) {
        list.push_back({{"id", "item-" + std::to_string(i)}, {"tenant_id", "velmora"}, {"sender_type", "agent"},
                        {"sender_ref", "orlek"}, {"subject", "Disk full"}, {"summary", "orlek /var at 97%"},
                        {"body", "The disk of orlek is nearly full."}, {"body_format", "markdown"},
                        {"category", "ops"}, {"urgency", "critical"}, {"importance", "high"},
                        {"metadata", {{"host", "orlek"}}}, {"status", "open"},
                        {"created_at", "2025-03-05T09:07:00Z"}, {"updated_at", "2025-03-05T09:08:00+02:00"}});
    }
    return halvo_base::dumpJson(Json{{"items", list}});
}

// From the answer body to the records, as a listing does it.
template <typename T>
void readListing(benchmark::State &state, const QByteArray &body, std::string_view key)
{
    for (auto _ : state) {
        const auto json = halvo_base::parseJson(body);
        const QList<T> records = halvo_base::requireList<T>(*json, key, "Answer");
        benchmark::DoNotOptimize(records.size());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The records alone, from a document parsed once.
template <typename T>
void readRecords(benchmark::State &state, const QByteArray &body, std::string_view key)
{
    const auto json = halvo_base::parseJson(body);
    for (auto _ : state) {
        const QList<T> records = halvo_base::requireList<T>(*json, key, "Answer");
        benchmark::DoNotOptimize(records.size());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_GatewayUsageListing(benchmark::State &state)
{
    readListing<gateway_admin::UsageEntry>(state, usageBody(), "entries");
}
BENCHMARK(BM_GatewayUsageListing)->Unit(benchmark::kMillisecond);

void BM_GatewayUsageRecords(benchmark::State &state)
{
    readRecords<gateway_admin::UsageEntry>(state, usageBody(), "entries");
}
BENCHMARK(BM_GatewayUsageRecords)->Unit(benchmark::kMillisecond);

void BM_AttentionItemRecords(benchmark::State &state)
{
    readRecords<halvo_attention::AttentionItem>(state, attentionBody(), "items");
}
BENCHMARK(BM_AttentionItemRecords)->Unit(benchmark::kMillisecond);

void BM_AttentionItemWrite(benchmark::State &state)
{
    const auto json = halvo_base::parseJson(attentionBody());
    const auto items = halvo_base::requireList<halvo_attention::AttentionItem>(*json, "items", "Answer");
    for (auto _ : state) {
        for (const auto &item : items)
            benchmark::DoNotOptimize(item.toJson());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_AttentionItemWrite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
