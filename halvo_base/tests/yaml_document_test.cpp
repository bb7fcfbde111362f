#include "halvo_base/text/yaml_document.h"
#include "testing/hostile_yaml.h"

#include <gtest/gtest.h>

using halvo_base::loadBoundedYaml;
using halvo_base::YamlLimitError;
using halvo_base::YamlLimits;

TEST(BoundedYaml, RefusesDocumentsPastTheLimits)
{
    struct Case
    {
        const char *what;
        std::string yaml;
    };
    std::string deep = "v: ";
    for (int i = 0; i < 100; ++i)
        deep += "[";
    deep += std::string(100, ']');
    const Case cases[] = {
        {"list holding itself", testing::selfReferencingYaml()},
        {"map holding itself", "m: &m {k: *m}\n"},
        {"cycle through two nodes", "a: &a [&b {x: *a}]\n"},
        {"nine levels of ten aliases", testing::yamlAliasBomb(9)},
        {"six levels of ten aliases", testing::yamlAliasBomb(6)},
        {"deep nesting", deep},
        // Few nodes, hundreds of megabytes once the aliases are expanded.
        {"aliases of a long scalar", testing::yamlLongScalarBomb(3000, 4)},
        {"aliases of a map with long keys", testing::yamlLongKeyBomb(1000, 4)},
    };
    for (const Case &c : cases)
        EXPECT_THROW(loadBoundedYaml(c.yaml), YamlLimitError) << c.what;
}

TEST(BoundedYaml, ReadsOrdinaryDocumentsWithSharedAliases)
{
    // An alias used twice is no cycle; a small expansion stays allowed.
    const YAML::Node doc = loadBoundedYaml("base: &b {x: 1}\none: *b\ntwo: [*b, *b]\n");
    EXPECT_EQ(doc["two"][1]["x"].Scalar(), "1");
    EXPECT_NO_THROW(loadBoundedYaml(testing::yamlAliasBomb(3)));
    EXPECT_THROW(loadBoundedYaml(testing::yamlAliasBomb(3), YamlLimits{64, 500}), YamlLimitError);
    // A long scalar used a few times stays allowed; the byte budget is the caller's to set.
    EXPECT_NO_THROW(loadBoundedYaml(testing::yamlLongScalarBomb(3000, 2)));
    EXPECT_THROW(loadBoundedYaml(testing::yamlLongScalarBomb(3000, 2), YamlLimits{.maxScalarBytes = 100000}),
                 YamlLimitError);
    EXPECT_THROW(loadBoundedYaml("a: [unclosed"), YAML::Exception);
}
