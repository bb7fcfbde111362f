// Outside input is read only through the guarded readers: JSON through the
// depth-limited parseJson, YAML through loadBoundedYaml. This looks through
// the product's sources for a parser called anywhere else.

#include "halvo_base/tests/product_sources.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using audit::productSources;
using audit::sourceRoot;

TEST(OutsideInputAudit, ParsersAreCalledOnlyByTheGuardedReaders)
{
    const struct
    {
        const char *reader;
        QRegularExpression call;
        QString home; // the one file that may call it
    } parsers[] = {
        {"JSON", QRegularExpression(uR"(\b(Json|json|ordered_json)\s*::\s*parse\s*\(|\bQJsonDocument\s*::\s*fromJson\b)"_qs),
         u"halvo_base/json/json_reader.cpp"_qs},
        {"YAML", QRegularExpression(uR"(\bYAML\s*::\s*Load(File|All)?\s*\()"_qs), u"halvo_base/text/yaml_document.cpp"_qs},
    };
    const QDir root(sourceRoot());
    ASSERT_TRUE(root.exists(u"halvo_base/json/json_reader.cpp"_qs)) << sourceRoot().toStdString();
    const QList<std::pair<QString, QString>> sources = productSources();
    for (const auto &[relative, text] : sources) {
        for (const auto &parser : parsers) {
            if (relative == parser.home)
                continue;
            const QRegularExpressionMatch found = parser.call.match(text);
            EXPECT_FALSE(found.hasMatch()) << parser.reader << " parsed outside its guarded reader in "
                                           << relative.toStdString() << ": " << found.captured().toStdString();
        }
    }
    // The walk found the tree at all.
    EXPECT_GT(sources.size(), 100);
}

namespace {

// No product source but `home` holds what `pattern` finds; each that does
// is named after `what`.
void expectOnlyIn(const QString &home, const QRegularExpression &pattern, const char *what)
{
    const QList<std::pair<QString, QString>> sources = productSources();
    ASSERT_GT(sources.size(), 100);
    for (const auto &[relative, text] : sources) {
        if (relative == home)
            continue;
        const QRegularExpressionMatch found = pattern.match(text);
        EXPECT_FALSE(found.hasMatch()) << what << relative.toStdString() << ": " << found.captured().toStdString();
    }
}

} // namespace

// Text is cut to a line only by the kit's elideLine, which shows U+009C (to
// Qt the separator of a text's length variants) and line ends as what they
// are; QFontMetrics::elidedText called elsewhere would show a later part of
// an outside text in place of its cut.
TEST(OutsideInputAudit, TextIsElidedOnlyThroughTheKit)
{
    const QRegularExpression call(uR"(\belidedText\s*\()"_qs);
    const QString home = u"halvo_pluggable_ui/views/kit/plain_label.cpp"_qs;
    expectOnlyIn(home, call, "elidedText called outside the kit's elideLine in ");
}

// A drop-down is the kit's FittingComboBox, which needs no more width than a
// few characters and cuts its choice with "…": Qt's own asks for the width
// of its longest choice, so that a long choice widens its form until it
// scrolls sideways.
TEST(OutsideInputAudit, DropDownsAreTheKitsThatFitTheirColumn)
{
    const QRegularExpression made(uR"(\bnew\s+QComboBox\b|\bpublic\s+QComboBox\b)"_qs);
    const QString home = u"halvo_pluggable_ui/views/kit/fitting_combo_box.h"_qs;
    // The check finds a plain drop-down and passes the kit's.
    EXPECT_TRUE(made.match(u"    auto *box = new QComboBox(parent);"_qs).hasMatch());
    EXPECT_FALSE(made.match(u"    auto *box = new halvo_pluggable_ui::FittingComboBox(parent);"_qs).hasMatch());
    expectOnlyIn(home, made, "a drop-down not the kit's FittingComboBox in ");
}

// A network access manager is made only by the platform's newNetworkAccess
// (or newOwnedNetworkAccess), which has the application delete it as it
// ends: one made elsewhere can outlive the application with its network
// thread, which then reads an application that is gone.
TEST(OutsideInputAudit, NetworkManagersAreMadeOnlyByThePlatform)
{
    const QRegularExpression made(
        uR"(\bnew\s+QNetworkAccessManager\b|\bQNetworkAccessManager\s+\w+\s*[;{(]|\bstatic\s+QNetworkAccessManager\b)"_qs);
    const QString home = u"platform/net/http.cpp"_qs;
    // The check finds a manager made by hand, held by value or static, and
    // passes the platform's and a reference to one.
    for (const QString line : {u"    auto *nam = new QNetworkAccessManager(this);"_qs,
                               u"    QNetworkAccessManager m_network;"_qs, u"    QNetworkAccessManager nam{};"_qs,
                               u"    static QNetworkAccessManager *shared = make();"_qs})
        EXPECT_TRUE(made.match(line).hasMatch()) << line.toStdString();
    for (const QString line : {u"    auto *nam = platform::newNetworkAccess(this);"_qs,
                               u"    QNetworkAccessManager &m_nam;"_qs, u"class QNetworkAccessManager;"_qs})
        EXPECT_FALSE(made.match(line).hasMatch()) << line.toStdString();
    expectOnlyIn(home, made, "a network access manager made outside the platform in ");
}
