/*
 * Builds the input widgets of a form from schema fields and ties each control to one named value
 * in a shared FormState. A subclass constructor creates its widgets, sets their starting state,
 * connects their signals and calls registerValue last, as that call already shows any error and
 * needs the finished widgets. After that a user's change goes from the widget's signal through
 * setValue into the form, and errors come back through errorChanged to showError. The form holds
 * the value: value() reads it from there, not from the widgets.
 */
#include "halvo_smart_forms/views/form_controls.h"

#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_smart_forms/state/validators.h"
#include "halvo_smart_forms/views/form_style.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo_smart_forms {

using halvo_base::toQString;
using halvo_base::toStdString;

namespace {

// Button texts take "&" for a shortcut; outside text keeps its ampersands.
QString buttonText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', u"&&"_qs);
}

} // namespace

// The message label is created here, but each subclass puts it into the column itself. The form is
// held by a QPointer, so value() gives null and setValue does nothing once the form is gone.
FormControl::FormControl(FormState &form, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_form(&form)
    , m_name(name)
    , m_column(new QVBoxLayout(this))
    , m_error(makeErrorLabel(this))
{
    setObjectName(name);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    connect(&form, &FormState::errorChanged, this, [this](const QString &changed) {
        // The signal reaches every control of the form, so those for other names are dropped.
        if (changed == m_name && m_form)
            showError(m_form->error(m_name));
    });
    // Leaving the control (the focus going from it to anywhere else) makes
    // it show its message from then on.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Focus moving between two widgets of one control, such as two radio buttons, is not
        // leaving it. Qt passes a null widget when the application loses the focus; that counts as
        // outside, so switching to another application marks the field too.
        const auto inside = [this](const QWidget *w) { return w && (w == this || isAncestorOf(w)); };
        if (m_form && inside(old) && !inside(now))
            m_form->markTouched(m_name);
    });
}

FormControl::~FormControl()
{
    disconnect(m_focusWatch);
}

Json FormControl::value() const
{
    return m_form ? m_form->value(m_name) : Json();
}

void FormControl::focusInput()
{
    QWidget *target = m_focusTarget ? m_focusTarget : this;
    target->setFocus(Qt::OtherFocusReason);
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->ensureWidgetVisible(this);
            break;
        }
    }
}

QString FormControl::errorText() const
{
    // isHidden tests the label's own flag. isVisible would also be false while a parent is not
    // shown, and the message would be lost.
    return m_error->isHidden() ? QString() : m_error->text();
}

// Call this at the end of the subclass constructor: showError runs here, and TextControl's version
// restyles the input, which must exist by then. The form must be alive, as m_form is used without
// a check.
void FormControl::registerValue(const Json &initial, Validator validator, ValueTransformer transformer)
{
    FormState::Registration registration;
    registration.initialValue = initial;
    registration.validator = std::move(validator);
    registration.transformer = std::move(transformer);
    // The callback may outlive the control; the QPointer then turns a call into a no-op.
    registration.focus = [self = QPointer<FormControl>(this)] {
        if (self)
            self->focusInput();
    };
    m_form->registerField(m_name, std::move(registration));
    showError(m_form->error(m_name));
}

void FormControl::setValue(const Json &value)
{
    if (m_form)
        m_form->setValue(m_name, value);
}

void FormControl::showError(const std::optional<QString> &error)
{
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

// Text -----------------------------------------------------------------------

TextControl::TextControl(FormState &form, const QString &name, const SchemaField &field,
                         const SmartFormConfig &config, const Json &initial, TextControlOptions options,
                         QWidget *parent)
    : FormControl(form, name, parent)
    , m_options(std::move(options))
{
    column()->addWidget(makeFieldLabel(field, config, this));
    // A starting value of any JSON type is registered as its text, so the form gets a string here
    // just as it does after an edit. Null stays null and shows as an empty input.
    const Json initialValue = initial.is_null() ? Json() : Json(toStdString(jsonText(initial)));
    const QString initialText = initial.is_null() ? QString() : jsonText(initial);
    const QString accessible = field.label();
    if (m_options.maxLines > 1) {
        m_multi = new QPlainTextEdit(this);
        m_multi->setObjectName(name + u"_input"_qs);
        m_multi->setPlainText(initialText);
        m_multi->setPlaceholderText(m_options.placeholder);
        m_multi->setInputMethodHints(m_options.hints | Qt::ImhMultiLine);
        m_multi->setTabChangesFocus(true);
        const int lineHeight = m_multi->fontMetrics().lineSpacing();
        // A line spacing of 18 with maxLines 4 gives 18 * 4 + 20 = 92 pixels; longer text scrolls
        // inside.
        m_multi->setFixedHeight(lineHeight * m_options.maxLines + 20);
        m_multi->setAccessibleName(accessible);
        // textChanged also fires for changes made by code, so it is connected after setPlainText;
        // otherwise the initial text would reach edited before the field is registered.
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] { edited(m_multi->toPlainText()); });
        column()->addWidget(m_multi);
        m_focusTarget = m_multi;
    } else {
        m_line = new QLineEdit(this);
        m_line->setObjectName(name + u"_input"_qs);
        m_line->setText(initialText);
        m_line->setPlaceholderText(m_options.placeholder);
        m_line->setInputMethodHints(m_options.hints);
        m_line->setAccessibleName(accessible);
        if (m_options.obscure)
            m_line->setEchoMode(QLineEdit::Password);
        // The limit is 64-bit but QLineEdit takes an int: 100000 becomes 32767, 50 stays 50.
        if (m_options.maxLength)
            m_line->setMaxLength(int(std::min<qint64>(*m_options.maxLength, 32767)));
        if (!m_options.leadingIcon.isEmpty()) {
            if (auto icon = halvo_pluggable_ui::materialIconByName(m_options.leadingIcon))
                m_line->addAction(halvo_pluggable_ui::materialQIcon(*icon, formScheme().onSurfaceVariant, 20),
                                  QLineEdit::LeadingPosition);
        }
        connect(m_line, &QLineEdit::textEdited, this, &TextControl::edited);
        column()->addWidget(m_line);
        m_focusTarget = m_line;
    }
    styleInput(input(), false);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 0, 0, 0);
    bottom->addWidget(errorLabel(), 1);
    if (m_options.maxLength) {
        m_counter = makePlainLabel({}, this);
        m_counter->setObjectName(u"fieldCounter"_qs);
        m_counter->setFont(smallBodyFont());
        m_counter->setWordWrap(false);
        m_counter->setStyleSheet(u"color: %1;"_qs.arg(formScheme().onSurfaceVariant.name()));
        bottom->addWidget(m_counter, 0, Qt::AlignRight | Qt::AlignTop);
        m_counter->setText(u"%1/%2"_qs.arg(initialText.size()).arg(*m_options.maxLength));
    }
    column()->addLayout(bottom);
    registerValue(initialValue, m_options.validator, m_options.transformer);
}

QWidget *TextControl::input() const
{
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_multi);
}

QString TextControl::text() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void TextControl::setText(const QString &text)
{
    // QLineEdit's textEdited stays silent for setText, so edited is called by hand, with the text
    // read back after the length limit has cut it. The multi-line input calls edited through
    // textChanged; a call here would report twice.
    if (m_line) {
        m_line->setText(text);
        edited(m_line->text());
    } else {
        m_multi->setPlainText(text);
    }
}

void TextControl::edited(const QString &text)
{
    QString value = text;
    if (m_multi && m_options.maxLength && value.size() > *m_options.maxLength) {
        // A multi-line input has no length limit of its own.
        value.truncate(int(*m_options.maxLength));
        // With a limit of 5, "abcdefg" is cut to "abcde". Signals are blocked so that setPlainText
        // does not call edited again; it also resets the cursor, hence the move to the end.
        const QSignalBlocker block(m_multi);
        m_multi->setPlainText(value);
        m_multi->moveCursor(QTextCursor::End);
    }
    // The counter exists only when maxLength is set, so the limit can be read without a check.
    if (m_counter)
        m_counter->setText(u"%1/%2"_qs.arg(value.size()).arg(*m_options.maxLength));
    // A cleared input is reported as an empty string, not as null.
    setValue(Json(toStdString(value)));
}

void TextControl::showError(const std::optional<QString> &error)
{
    FormControl::showError(error);
    styleInput(input(), error.has_value());
}

// Boolean --------------------------------------------------------------------

SwitchButton::SwitchButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    const auto &s = formScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the size hint of 52 x 32 the track is 50 x 30 with radius 15. It is drawn one pixel
    // further in, because half of the 2-pixel outline falls outside the rectangle given.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    p.setPen(isChecked() ? QPen(Qt::NoPen) : QPen(s.outline, 2));
    p.setBrush(isChecked() ? s.primary : s.surfaceContainerHighest);
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    // On a track 30 high the knob is 22 across when on and 14 when off, centred one radius from
    // the right or left end: x = 36 or x = 16.
    const qreal knob = isChecked() ? track.height() - 8 : track.height() - 16;
    const qreal cx = isChecked() ? track.right() - radius : track.left() + radius;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? s.onPrimary : s.outline);
    p.drawEllipse(QPointF(cx, track.center().y()), knob / 2, knob / 2);
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

BooleanControl::BooleanControl(FormState &form, const QString &name, const SchemaField &field,
                               const SmartFormConfig &config, const Json &initial, QWidget *parent)
    : FormControl(form, name, parent)
{
    // The schema's default counts only when the initial value is null, so an initial false wins
    // over a default of true. Only JSON true switches the control on; the string "true" or the
    // number 1 leaves it off.
    Json start = initial;
    if (start.is_null() && field.defaultValue)
        start = *field.defaultValue;
    const bool on = start.is_boolean() && start.get<bool>();
    Validator validator;
    // A checkbox carries the label as its own text, so it gets no label row and no required mark.
    // Only this branch sets a validator for a required field.
    if (field.uiOptionText("widget") == u"checkbox") {
        auto *box = new QCheckBox(buttonText(field.label()), this);
        box->setObjectName(name + u"_input"_qs);
        box->setChecked(on);
        m_button = box;
        column()->addWidget(box);
        if (field.required)
            validator = validators::checked(u"This field is required"_qs);
    } else {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(makeFieldLabel(field, config, this), 1);
        auto *toggle = new SwitchButton(this);
        toggle->setObjectName(name + u"_input"_qs);
        toggle->setChecked(on);
        toggle->setAccessibleName(field.label());
        row->addWidget(toggle);
        m_button = toggle;
        column()->addLayout(row);
    }
    m_focusTarget = m_button;
    connect(m_button, &QAbstractButton::toggled, this, [this](bool checked) { setValue(Json(checked)); });
    column()->addWidget(errorLabel());
    // Registers true or false, never null, even with neither an initial value nor a default.
    registerValue(Json(on), std::move(validator));
}

// Choices --------------------------------------------------------------------

QList<Choice> choicesOf(const SchemaField &field)
{
    QList<Choice> choices;
    // A present options list wins even when it is empty; with neither list there are no choices.
    if (field.options) {
        for (const EnumOption &option : *field.options)
            choices.append({option.title, option.value});
    } else if (field.enumValues) {
        for (const Json &value : *field.enumValues)
            choices.append({jsonText(value), value});
    }
    return choices;
}

namespace {

// The first match wins when choices share a value. The comparison is between JSON values, so the
// string "1" does not match the number 1.
int indexOfChoice(const QList<Choice> &choices, const Json &value)
{
    for (int i = 0; i < choices.size(); ++i) {
        if (choices[i].value == value)
            return i;
    }
    return -1;
}

} // namespace

ChoiceControl::ChoiceControl(FormState &form, const QString &name, const SchemaField &field,
                             const SmartFormConfig &config, QList<Choice> choices, const Json &initial,
                             QWidget *parent)
    : FormControl(form, name, parent)
    , m_choices(std::move(choices))
{
    const QString widget = field.uiOptionText("widget", u"dropdown"_qs).value_or(QString());
    m_style = widget == u"radio" ? Style::radio
              : (widget == u"chips" || widget == u"choice_chips") ? Style::chips
                                                                 : Style::dropdown;
    // The default replaces only a null initial value; one that matches no choice does not fall
    // back to it.
    Json start = initial.is_null() && field.defaultValue ? *field.defaultValue : initial;
    // A value that is none of the choices is not kept: nothing is chosen.
    const int startIndex = indexOfChoice(m_choices, start);
    if (startIndex < 0)
        start = nullptr;

    column()->addWidget(makeFieldLabel(field, config, this));
    if (m_style == Style::dropdown) {
        // Narrower than its longest choice where the column is: a form
        // never widens for a choice.
        m_combo = new halvo_pluggable_ui::FittingComboBox(this);
        m_combo->setObjectName(name + u"_input"_qs);
        m_combo->setAccessibleName(field.label());
        for (const Choice &choice : m_choices)
            m_combo->addItem(choice.label);
        m_combo->setPlaceholderText(localizedFormMessage(u"Select an option"_qs, config.messageLanguage));
        // Has to follow the addItem calls, as a combo box can select its first item by itself
        // while it is filled. An index of -1 shows the placeholder.
        m_combo->setCurrentIndex(startIndex);
        m_combo->setMinimumHeight(34);
        // activated fires only for the user's own pick, so setCurrentIndex in choose does not lead
        // back here.
        connect(m_combo, &QComboBox::activated, this, [this](int index) { choose(index); });
        column()->addWidget(m_combo);
        m_focusTarget = m_combo;
    } else {
        m_group = new QButtonGroup(this);
        // An exclusive group would not let a checked chip be switched off by a second click; for
        // chips, choose keeps a single one on instead.
        m_group->setExclusive(m_style == Style::radio);
        auto *box = new QWidget(this);
        QBoxLayout *layout = m_style == Style::radio ? static_cast<QBoxLayout *>(new QVBoxLayout(box))
                                                     : static_cast<QBoxLayout *>(new QHBoxLayout(box));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        for (int i = 0; i < m_choices.size(); ++i) {
            QAbstractButton *button = nullptr;
            if (m_style == Style::radio) {
                button = new QRadioButton(buttonText(m_choices[i].label), box);
            } else {
                auto *chip = new QPushButton(buttonText(m_choices[i].label), box);
                chip->setCheckable(true);
                styleChip(chip);
                button = chip;
            }
            button->setObjectName(u"choice_%1"_qs.arg(i));
            button->setChecked(i == startIndex);
            m_group->addButton(button, i);
            layout->addWidget(button);
            m_buttons.append(button);
            // Clicking chip 2 on gives choose(2); clicking it again arrives with checked false and
            // gives choose(-1), which clears the value. A radio button passes its own index either
            // way.
            connect(button, &QAbstractButton::clicked, this, [this, i](bool checked) {
                choose(checked || m_style == Style::radio ? i : -1);
            });
        }
        if (m_style == Style::chips)
            layout->addStretch();
        column()->addWidget(box);
        // The chosen button takes the focus, or the first one when startIndex is -1. Without
        // choices this is null, and focusInput falls back to the control itself.
        m_focusTarget = m_buttons.value(std::max(0, startIndex));
    }
    column()->addWidget(errorLabel());
    registerValue(start, field.required ? validators::required() : Validator());
}

void ChoiceControl::choose(int index)
{
    if (m_combo && m_combo->currentIndex() != index)
        m_combo->setCurrentIndex(index);
    // Clicking chip 2 while chip 0 is on leaves both checked until this loop switches 0 off.
    // Signals are blocked so that no toggled goes out while the buttons are half updated.
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QSignalBlocker block(m_buttons[i]);
        m_buttons[i]->setChecked(i == index);
    }
    // An index outside the list, such as -1, or 3 with three choices, sets the value to null.
    setValue(index >= 0 && index < m_choices.size() ? m_choices[index].value : Json());
}

FilterChipsControl::FilterChipsControl(FormState &form, const QString &name, const SchemaField &field,
                                       const SmartFormConfig &config, QList<Choice> choices, const Json &initial,
                                       QWidget *parent)
    : FormControl(form, name, parent)
    , m_choices(std::move(choices))
{
    column()->addWidget(makeFieldLabel(field, config, this));
    auto *box = new QWidget(this);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Anything but an array counts as no selection. Array entries that match no choice have no
    // chip but stay in the registered value.
    const Json start = initial.is_array() ? initial : Json();
    for (int i = 0; i < m_choices.size(); ++i) {
        auto *chip = new QPushButton(buttonText(m_choices[i].label), box);
        chip->setObjectName(u"choice_%1"_qs.arg(i));
        chip->setCheckable(true);
        styleChip(chip);
        chip->setChecked(start.is_array() && std::find(start.begin(), start.end(), m_choices[i].value) != start.end());
        connect(chip, &QPushButton::toggled, this, [this, i](bool on) {
            // The list comes from the form, not from the chips, so entries without a chip survive
            // a toggle. Dropping the value first keeps it from appearing twice. From ["a", "b"],
            // switching a off gives ["b"], and on again ["b", "a"]. Switching the last one off
            // leaves an empty array, not null.
            Json list = value().is_array() ? value() : Json::array();
            Json next = Json::array();
            for (const Json &v : list) {
                if (v != m_choices[i].value)
                    next.push_back(v);
            }
            if (on)
                next.push_back(m_choices[i].value);
            setValue(next);
        });
        layout->addWidget(chip);
        m_chips.append(chip);
    }
    layout->addStretch();
    column()->addWidget(box);
    m_focusTarget = m_chips.value(0);
    column()->addWidget(errorLabel());
    registerValue(start, field.required ? validators::required(u"Select at least one option"_qs) : Validator());
}

} // namespace halvo_smart_forms
