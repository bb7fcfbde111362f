#pragma once

#include "halvo_smart_forms/schema/schema_field.h"

#include <QWidget>

#include <functional>

class QTabWidget;

namespace halvo_smart_forms {

// The inputs of a field that takes one value per language. With one
// configured language it is just that language's input; with several, one
// tab per language, opening on the default language.
class MultilingualField : public QWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(const QString &language, const Json &initial)>;

    MultilingualField(const SchemaField &field, const SmartFormConfig &config, const Json &initialValues,
                      const Builder &builder, QWidget *parent = nullptr);

    // The index of the default language among the configured ones, 0 when absent.
    static int initialTabIndex(const SmartFormConfig &config);
    QTabWidget *tabs() const { return m_tabs; }

private:
    QTabWidget *m_tabs = nullptr;
};

} // namespace halvo_smart_forms
