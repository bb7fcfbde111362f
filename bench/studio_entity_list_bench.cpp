// The entity list's reading of a layer (parse, entry building, sort) against
// bare YAML::Load of the same 200 texts in the same run; prints the ratio.
#include "halvo_ai_kavra_app/studio/models/entity_list_model.h"

#include <QElapsedTimer>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> studioBenchTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i) {
        const std::string n = std::to_string((i * 7919) % 1000);
        texts.push_back("title: Entity " + n + "\n"
                        "description: \"A goal of the tenant, number " + n + ", with a longer description text.\"\n"
                        "status: " + (i % 3 ? std::string("active") : std::string("null")) + "\n"
                        "maturity: " + std::to_string(i % 5) + "\n"
                        "priority: P" + std::to_string(i % 4) + "\n"
                        "target_date: 2027-06-30\n"
                        "budget: " + std::to_string(i * 1.5) + "\n"
                        "enabled: true\n"
                        "success_criteria:\n  - ARR doubled\n  - churn below 3 %\n"
                        "owner:\n  name: Mara\n  team: growth\n"
                        "pursued_by_artifacts: [billing-service, customer-portal]\n");
    }
    return texts;
}

double studioBenchMedian(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main()
{
    const std::vector<std::string> texts = studioBenchTexts();
    constexpr int rounds = 31;
    std::vector<double> bare;
    std::vector<double> list;
    std::size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (const std::string &text : texts)
            sink += YAML::Load(text).size();
        bare.push_back(double(timer.nsecsElapsed()));

        timer.restart();
        QList<halvo_ai_kavra_app::studio::EntityListEntry> entries;
        entries.reserve(qsizetype(texts.size()));
        int i = 0;
        for (const std::string &text : texts)
            entries.append(halvo_ai_kavra_app::studio::entityListEntryFromYaml(QString::number(i++), text));
        halvo_ai_kavra_app::studio::sortEntityList(entries);
        sink += std::size_t(entries.size());
        list.push_back(double(timer.nsecsElapsed()));
    }
    const double bareMs = studioBenchMedian(bare) / 1e6;
    const double listMs = studioBenchMedian(list) / 1e6;
    std::printf("200 entity YAML texts, median of %d rounds (checksum %zu)\n", rounds, sink);
    std::printf("  bare YAML::Load:             %8.3f ms\n", bareMs);
    std::printf("  parse + entries + sort:      %8.3f ms\n", listMs);
    std::printf("  ratio: %.2f (aim: at most 1.5)\n", listMs / bareMs);
    return 0;
}
