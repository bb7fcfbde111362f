#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QList>
#include <qcoro/qcorotask.h>
#include <QString>
#include <Qt>

#include <array>
#include <functional>
#include <utility>

class QDialog;
class QFrame;
class QLineEdit;
class QSlider;
class QToolButton;
class QLabel;
class QLayout;
class QObject;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace halvo_pwd_manager {

struct PasswordGeneratorConfig;

// The pieces the vault's dialogs share: the outer column with its margins,
// the 22-pixel title and the flat "Cancel"-style text button.
QVBoxLayout *vaultDialogColumn(QDialog *dialog);
QLabel *vaultDialogTitle(const QString &text, QWidget *parent);
QPushButton *vaultTextButton(const QString &objectName, const QString &text, QWidget *parent);

// The pieces of the vault's screens and forms.
// A 22-pixel headline without the dialog's margins.
QLabel *vaultHeadline(const QString &text, QWidget *parent);
// A section heading in the primary colour.
QLabel *vaultSectionHeading(const QString &text, QWidget *parent);
// A one-line field with a leading icon.
QLineEdit *vaultTextField(const QString &objectName, halvo_pluggable_ui::MaterialIcon icon, QWidget *parent);
// The small label above a field; names the field for assistive technology.
QLabel *vaultFieldLabel(const QString &text, QWidget *field, QWidget *parent);
// The field followed by its buttons in one row.
QWidget *vaultFieldWithButtons(QWidget *field, const QList<QWidget *> &buttons, QWidget *parent);
// The show/hide button of a password field (an open eye while the text is
// hidden, a crossed-out eye while it is shown).
QToolButton *vaultRevealButton(const QString &objectName, QWidget *parent);
void setRevealIcon(QToolButton *button, bool hidden);
// A horizontal rule with "or" in its middle.
QWidget *vaultOrRule(QWidget *parent);
// A one-pixel rule in the outline-variant colour.
QFrame *vaultRule(Qt::Orientation orientation, QWidget *parent);
// While busy the button shows a small spinner in place of its icon.
void setButtonBusy(QPushButton *button, bool busy);
// A checkable chip (generator options).
QPushButton *vaultChoiceChip(const QString &objectName, const QString &label, QWidget *parent);
// The object names and labels of the chips that switch a generator's
// character classes: upper case, lower case, digits, symbols.
using GeneratorClassChipTexts = std::array<std::pair<const char *, QString>, 4>;
// Adds a chip per character class to `layout`, checked after `config`; a
// switch changes `config` and runs `changed` (both while `owner` lives).
void addGeneratorClassChips(QLayout *layout, QWidget *parent, QObject *owner, const GeneratorClassChipTexts &texts,
                            PasswordGeneratorConfig &config, std::function<void()> changed);
// A yes/no question over `parent` ("questionText", buttons "questionNo" and
// "questionYes", the latter filled, on the error colour when `danger`);
// closing it otherwise counts as no. Does not block.
QCoro::Task<bool> askVaultQuestion(QWidget *parent, QString objectName, QString title, QString text, QString no,
                                   QString yes, bool danger);
// A horizontal slider that stops at every whole value.
QSlider *vaultSlider(const QString &objectName, int low, int high, int value, QWidget *parent);

} // namespace halvo_pwd_manager
