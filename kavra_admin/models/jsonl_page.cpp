/*
 * Converts one page of JSON lines from and to JSON under the same two keys; entries of "lines"
 * that are not objects are dropped on reading, the others keep their order.
 */
#include "kavra_admin/models/jsonl_page.h"

namespace kavra_admin {

using namespace halvo_base;

JsonlPage JsonlPage::fromJson(const Json &json)
{
    JsonlPage page;
    for (const auto &line : readArray(json, "lines")) {
        if (line.is_object())
            page.lines.append(line);
    }
    page.hasMore = readBool(json, "has_more");
    return page;
}

Json JsonlPage::toJson() const
{
    Json lineList = Json::array();
    for (const auto &line : lines)
        lineList.push_back(line);
    return Json{{"lines", std::move(lineList)}, {"has_more", hasMore}};
}

} // namespace kavra_admin
