/*
 * Builds the inputs of a multi-language field by calling the builder once per configured language,
 * with that language's entry from the initial values.
 */
#include "halvo_smart_forms/views/multilingual_field.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace halvo_smart_forms {

MultilingualField::MultilingualField(const SchemaField &field, const SmartFormConfig &config,
                                     const Json &initialValues, const Builder &builder, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(field.key + u"_languages"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A language without an entry gets a null value, so its builder call still takes place.
    auto initialFor = [&](const QString &language) {
        const Json *entry = halvo_base::readField(initialValues, halvo_base::toStdString(language));
        return entry ? *entry : Json();
    };
    // m_tabs stays null on this path, so callers of tabs() have to check it.
    if (config.languages.size() == 1) {
        layout->addWidget(builder(config.languages.first(), initialFor(config.languages.first())));
        return;
    }
    m_tabs = new QTabWidget(this);
    for (const QString &language : config.languages)
        m_tabs->addTab(builder(language, initialFor(language)), language.toUpper());
    m_tabs->setCurrentIndex(initialTabIndex(config));
    layout->addWidget(m_tabs);
}

int MultilingualField::initialTabIndex(const SmartFormConfig &config)
{
    // indexOf gives -1 for a language that is not configured; max turns that into the first tab.
    return std::max(0, int(config.languages.indexOf(config.defaultLanguage)));
}

} // namespace halvo_smart_forms
