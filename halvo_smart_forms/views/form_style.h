#pragma once

#include "halvo_smart_forms/schema/schema_field.h"

#include <QColor>
#include <QFont>

class QFrame;
class QLabel;
class QWidget;

namespace halvo_pluggable_ui {
struct ColorScheme;
}

namespace halvo_smart_forms {

// The colour scheme of the application's current palette.
const halvo_pluggable_ui::ColorScheme &formScheme();

QFont smallBodyFont();
QFont mediumBodyFont();
QFont smallTitleFont();
QFont mediumTitleFont();

// Outside text (titles, descriptions, choices) as plain text.
QLabel *makePlainLabel(const QString &text, QWidget *parent = nullptr);
// The label of a control: its title (or key) and, when the configuration
// asks for it and the field is required, a red "*".
QWidget *makeFieldLabel(const SchemaField &field, const SmartFormConfig &config, QWidget *parent = nullptr);
// The small error-coloured line under a control; hidden while empty.
QLabel *makeErrorLabel(QWidget *parent = nullptr);
// The outlined look of a text input: the error colour while it has an error.
void styleInput(QWidget *input, bool error);
// A card with a thin outline and rounded corners.
QFrame *makeCard(QWidget *parent = nullptr);
// A chip-like checkable button.
void styleChip(QWidget *chip);
// A raised button in the primary colour.
void styleFilledButton(QWidget *button);
void styleOutlinedButton(QWidget *button);

} // namespace halvo_smart_forms
