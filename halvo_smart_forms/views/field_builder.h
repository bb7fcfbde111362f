#pragma once

#include "halvo_smart_forms/state/form_state.h"

#include <memory>

class QWidget;

namespace platform {
class FileDialogs;
}

namespace halvo_smart_forms {

// What every control of one form is built with.
struct FieldContext
{
    FormState &form;
    const SmartFormConfig &config;
    std::shared_ptr<platform::FileDialogs> fileDialogs;
};

// Makes the control of one schema field, registered in the form under its
// name: the key for top-level fields, "<parent>_<child>" inside objects,
// "<key>_<language>" for the inputs of multilingual fields.
class FieldBuilder
{
public:
    static QWidget *build(const FieldContext &context, const SchemaField &field, const Json &initial,
                          QWidget *parent = nullptr);
    static QWidget *buildSingleField(const FieldContext &context, const SchemaField &field, const Json &initial,
                                     const QString &name, QWidget *parent = nullptr);

private:
    static QWidget *buildControl(const FieldContext &context, const SchemaField &field, const Json &initial,
                                 const QString &name, QWidget *parent);
    static QWidget *buildByType(const FieldContext &context, const SchemaField &field, const Json &initial,
                                const QString &name, QWidget *parent);
    static QWidget *buildByFormat(const FieldContext &context, const SchemaField &field, const Json &initial,
                                  const QString &name, QWidget *parent);
    static QWidget *buildArrayField(const FieldContext &context, const SchemaField &field, const Json &initial,
                                    const QString &name, QWidget *parent);
    static QWidget *buildObjectField(const FieldContext &context, const SchemaField &field, const Json &initial,
                                     const QString &name, QWidget *parent);
};

} // namespace halvo_smart_forms
