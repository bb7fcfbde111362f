/*
 * Turns one schema field into the widget that edits it. build() splits a multilingual field into
 * one input per language, buildSingleField() puts the description below the control, and
 * buildControl() picks the kind of control: by format first, then by choices, then by type. Object
 * fields call build() again for each child, so nesting works to any depth, with the names joined
 * by "_". The validators and input hints are put together here and handed to the control along
 * with the form and its config.
 */
#include "halvo_smart_forms/views/field_builder.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_smart_forms/state/field_values.h"
#include "halvo_smart_forms/views/file_picker_field.h"
#include "halvo_smart_forms/views/form_controls.h"
#include "halvo_smart_forms/views/form_style.h"
#include "halvo_smart_forms/views/markdown_field.h"
#include "halvo_smart_forms/views/multilingual_field.h"
#include "halvo_smart_forms/views/picker_control.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace halvo_smart_forms {
namespace {

namespace v = validators;
using halvo_pluggable_ui::cssColor;

// The checks of a text control: required, the length bounds and the pattern,
// then the extra checks (skipped for an empty optional value).
Validator textValidator(const SchemaField &field, QList<Validator> additional = {})
{
    QList<Validator> checks;
    if (field.required)
        checks << v::required();
    // The bounds and the pattern are not wrapped in skipEmpty(), so they also apply to an empty
    // optional value: with a minimum length of 3, an untouched field is refused because 0 is less
    // than 3.
    if (field.minLength)
        checks << v::minLength(*field.minLength);
    if (field.maxLength)
        checks << v::maxLength(*field.maxLength);
    if (field.pattern)
        checks << v::match(*field.pattern);
    if (!additional.isEmpty()) {
        // A required field has already refused the empty value, so the extra checks can run as
        // they are. For an optional one they are wrapped, which lets an empty e-mail field pass.
        if (field.required)
            checks += additional;
        else
            checks << v::skipEmpty(additional);
    }
    return v::compose(checks);
}

TextControl *textField(const FieldContext &c, const SchemaField &field, const Json &initial, const QString &name,
                       QWidget *parent, TextControlOptions options = {}, QList<Validator> additional = {})
{
    // The length limit and the validator are always set from the schema here, so a caller's own
    // values for these two would be lost. Callers set only hints, lines and hiding, and pass
    // further checks in `additional`.
    options.maxLength = field.maxLength;
    options.validator = textValidator(field, std::move(additional));
    return new TextControl(c.form, name, field, c.config, initial, std::move(options), parent);
}

QWidget *numberField(const FieldContext &c, const SchemaField &field, const Json &initial, const QString &name,
                     QWidget *parent)
{
    const bool integer = field.type == u"integer";
    // A minus sign is needed unless the minimum rules it out: no minimum or -5 gives true, 0 gives
    // false.
    const bool sign = !field.minimum || *field.minimum < 0;
    // numeric() stands ahead of the bounds, so "abc" is reported as not numeric, while "-1" gets
    // as far as the minimum.
    QList<Validator> checks{v::numeric()};
    if (integer)
        checks << v::integer();
    if (field.minimum)
        checks << v::min(*field.minimum);
    if (field.maximum)
        checks << v::max(*field.maximum);
    TextControlOptions options;
    // The digits-only hint leaves room for neither a sign nor a decimal point, so it fits only
    // whole numbers from 0 up. An integer without a minimum already needs the wider one.
    options.hints = (sign || !integer) ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly;
    // For an optional field the whole list is wrapped, not just a part of it as in
    // textValidator(), so an empty number passes even with a minimum set.
    options.validator = field.required ? v::compose(QList<Validator>{v::required()} + checks) : v::skipEmpty(checks);
    options.transformer = numberTransformer(integer);
    auto *control = new TextControl(c.form, name, field, c.config, initial, std::move(options), parent);
    // The keys a numeric keyboard offers for this field.
    control->input()->setProperty("signKey", sign);
    control->input()->setProperty("decimalKey", !integer);
    return control;
}

// Builds its own validator instead of using textField(), so the schema's length bounds and pattern
// play no part here. The match is not wrapped in skipEmpty(), which means that an empty optional
// colour gets the hex message too.
QWidget *colorField(const FieldContext &c, const SchemaField &field, const Json &initial, const QString &name,
                    QWidget *parent)
{
    TextControlOptions options;
    options.placeholder = u"#RRGGBB"_qs;
    options.leadingIcon = u"palette"_qs;
    QList<Validator> checks;
    if (field.required)
        checks << v::required();
    // The anchors allow nothing before or after the code: "#abc" and "#A1B2C3" match, "#abcd" with
    // four digits does not.
    checks << v::match(u"^#([A-Fa-f0-9]{6}|[A-Fa-f0-9]{3})$"_qs, u"Enter a valid hex color (e.g., #FF5733)"_qs);
    options.validator = v::compose(checks);
    return new TextControl(c.form, name, field, c.config, initial, std::move(options), parent);
}

QWidget *choiceField(const FieldContext &c, const SchemaField &field, const Json &initial, const QString &name,
                     QWidget *parent)
{
    return new ChoiceControl(c.form, name, field, c.config, choicesOf(field), initial, parent);
}

// Hands the card's layout back through the reference, so that the caller can add its content below
// the title. The spacing is 0, so callers put in their own gaps; without a title the layout starts
// empty.
QFrame *cardWithTitle(const std::optional<QString> &title, QVBoxLayout *&layout, QWidget *parent)
{
    QFrame *card = makeCard(parent);
    layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    if (title) {
        auto *label = makePlainLabel(*title, card);
        label->setFont(mediumTitleFont());
        layout->addWidget(label);
    }
    return card;
}

} // namespace

QWidget *FieldBuilder::build(const FieldContext &context, const SchemaField &field, const Json &initial,
                             QWidget *parent)
{
    if (!field.multilingual)
        return buildSingleField(context, field, initial, field.key, parent);
    // Only a map from language to text makes sense here. Anything else, such as a plain "Hello",
    // becomes null and the inputs start empty.
    const Json initialValues = initial.is_object() ? initial : Json();
    // The callback builds one input per language and names it after the key, as in "title_en". It
    // holds `context` by reference but copies `field`, so it may be called only as long as the
    // caller's context exists.
    return new MultilingualField(
        field, context.config, initialValues,
        [&context, field, parent](const QString &language, const Json &value) {
            return buildSingleField(context, field, value, field.key + u'_' + language, parent);
        },
        parent);
}

QWidget *FieldBuilder::buildSingleField(const FieldContext &context, const SchemaField &field, const Json &initial,
                                        const QString &name, QWidget *parent)
{
    QWidget *control = buildControl(context, field, initial, name, parent);
    // Without a description to show, the control itself is returned. Otherwise the caller gets a
    // holder around it, so the result must not be cast to a control type.
    if (!context.config.showDescriptions || !field.description || field.description->isEmpty())
        return control;
    auto *holder = new QWidget(parent);
    holder->setObjectName(name + u"_field"_qs);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The control was made as a child of `parent`; it moves into the holder, which from then on
    // owns both the control and the description.
    control->setParent(holder);
    layout->addWidget(control);
    auto *description = makePlainLabel(*field.description, holder);
    description->setObjectName(u"fieldDescription"_qs);
    description->setFont(smallBodyFont());
    description->setStyleSheet(u"color: %1;"_qs.arg(cssColor(formScheme().onSurfaceVariant)));
    description->setContentsMargins(12, 4, 0, 0);
    layout->addWidget(description);
    return holder;
}

QWidget *FieldBuilder::buildControl(const FieldContext &context, const SchemaField &field, const Json &initial,
                                    const QString &name, QWidget *parent)
{
    // The format wins over everything else: an integer with the format "date" gets a date picker,
    // and a string with an enum and an unknown format gets a text input.
    if (field.format)
        return buildByFormat(context, field, initial, name, parent);
    if (field.enumValues)
        return choiceField(context, field, initial, name, parent);
    if (!field.options)
        return buildByType(context, field, initial, name, parent);
    return choiceField(context, field, initial, name, parent);
}

QWidget *FieldBuilder::buildByType(const FieldContext &c, const SchemaField &field, const Json &initial,
                                   const QString &name, QWidget *parent)
{
    if (field.type == u"integer" || field.type == u"number")
        return numberField(c, field, initial, name, parent);
    if (field.type == u"boolean")
        return new BooleanControl(c.form, name, field, c.config, initial, parent);
    if (field.type == u"array")
        return buildArrayField(c, field, initial, name, parent);
    if (field.type == u"object")
        return buildObjectField(c, field, initial, name, parent);
    // A missing or unknown type ends up here, so a field with an empty schema still gets a text
    // input.
    return textField(c, field, initial, name, parent);
}

QWidget *FieldBuilder::buildByFormat(const FieldContext &c, const SchemaField &field, const Json &initial,
                                     const QString &name, QWidget *parent)
{
    const QString format = *field.format;
    TextControlOptions options;
    if (format == u"date")
        return new PickerControl(c.form, name, field, c.config, PickerKind::date, initial, parent);
    if (format == u"time")
        return new PickerControl(c.form, name, field, c.config, PickerKind::time, initial, parent);
    if (format == u"date-time")
        return new PickerControl(c.form, name, field, c.config, PickerKind::dateTime, initial, parent);
    if (format == u"email") {
        options.hints = Qt::ImhEmailCharactersOnly;
        // The check goes in as an additional one, so textValidator() skips it for an empty
        // optional field.
        return textField(c, field, initial, name, parent, options, {v::email()});
    }
    if (format == u"uri" || format == u"url") {
        options.hints = Qt::ImhUrlCharactersOnly;
        return textField(c, field, initial, name, parent, options, {v::url()});
    }
    if (format == u"markdown")
        return new MarkdownField(c.form, name, field, c.config, initial, parent);
    if (format == u"file")
        return new FilePickerField(c.form, name, field, c.config, initial, c.fileDialogs, parent);
    if (format == u"textarea" || format == u"text-area") {
        // Takes 5 rows by default and keeps the number within 1 to 200: 0 becomes 1 and 1000
        // becomes 200. The clamp works on the 64-bit value, so the cast to int cannot overflow.
        options.maxLines = int(std::clamp<qint64>(field.uiOptionInt("rows", 5).value_or(5), 1, 200));
        return textField(c, field, initial, name, parent, options);
    }
    if (format == u"password") {
        options.obscure = true;
        // Besides hiding the text, the hints ask the input method neither to store it nor to
        // suggest words from it.
        options.hints = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText;
        return textField(c, field, initial, name, parent, options);
    }
    if (format == u"phone" || format == u"tel") {
        // Only the keyboard hint changes; the text itself is checked by nothing beyond the
        // schema's own bounds and pattern.
        options.hints = Qt::ImhDialableCharactersOnly;
        return textField(c, field, initial, name, parent, options);
    }
    if (format == u"color")
        return colorField(c, field, initial, name, parent);
    // An unknown format is ignored and the type decides. Enum values are not looked at again on
    // this path.
    return buildByType(c, field, initial, name, parent);
}

QWidget *FieldBuilder::buildArrayField(const FieldContext &c, const SchemaField &field, const Json &initial,
                                       const QString &name, QWidget *parent)
{
    // Chips are possible only for a list with exactly one item schema that is a string with a
    // fixed set of choices. The choices come from the item, the label and the name from the list
    // field.
    if (field.items && field.items->size() == 1) {
        const SchemaField &item = field.items->first();
        if (item.type == u"string" && (item.enumValues || item.options)) {
            SchemaField labelled = field;
            return new FilterChipsControl(c.form, name, labelled, c.config, choicesOf(item),
                                          initial.is_array() ? initial : Json(), parent);
        }
    }
    // Any other list gets a card with a notice. No control is registered for it, so it adds
    // nothing to the form's values.
    QVBoxLayout *layout = nullptr;
    QFrame *card = cardWithTitle(field.label(), layout, parent);
    card->setObjectName(u"formCard"_qs);
    card->setProperty("controlName", name);
    layout->addSpacing(8);
    auto *notice = makePlainLabel(u"Array fields with complex items require custom implementation"_qs, card);
    notice->setFont(smallBodyFont());
    layout->addWidget(notice);
    return card;
}

QWidget *FieldBuilder::buildObjectField(const FieldContext &c, const SchemaField &field, const Json &initial,
                                        const QString &name, QWidget *parent)
{
    if (!field.properties || field.properties->isEmpty()) {
        // The caller puts the result into a layout, so an object without properties still returns
        // a widget, one that takes up no height.
        auto *nothing = new QWidget(parent);
        nothing->setObjectName(name);
        nothing->setFixedHeight(0);
        return nothing;
    }
    // A value that is no object is treated as an empty one: the lookups below then find nothing
    // and each child starts with null.
    const Json values = initial.is_object() ? initial : Json::object();
    QVBoxLayout *layout = nullptr;
    QFrame *card = cardWithTitle(field.title, layout, parent);
    card->setProperty("controlName", name);
    if (field.title)
        layout->addSpacing(16);
    for (const SchemaField &child : *field.properties) {
        SchemaField named = child;
        // build() names a control after the field's key, so a copy of the child carries the joined
        // name: "street" inside "address" becomes "address_street". For nested objects the prefix
        // grows with each level.
        named.key = name + u'_' + child.key;
        // The label stays the child's own, not the combined control name.
        named.title = child.title.value_or(child.key);
        // The value is looked up under the child's own key, as the joined name exists only in the
        // form. A missing entry gives a null pointer, which is passed on as a null value.
        const Json *value = halvo_base::readField(values, halvo_base::toStdString(child.key));
        // Going through build() and not straight to a control lets a child be multilingual, have a
        // description or be an object itself.
        layout->addWidget(build(c, named, value ? *value : Json(), card));
        layout->addSpacing(c.config.fieldSpacing);
    }
    return card;
}

} // namespace halvo_smart_forms
