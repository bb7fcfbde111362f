/*
 * Builds the styled widgets that the vault's dialogs, forms and lists are put together from. Each
 * builder creates a widget under the given parent, sets its look from the shell's colour scheme
 * and returns a plain pointer, because Qt's parent owns the result. Little state lives here: a
 * busy button carries its spinner and its saved icon itself, and the generator chips write
 * straight into the caller's configuration. The yes/no question is a coroutine that combines
 * several of these pieces and resumes its caller once the dialog has finished.
 */
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_pwd_manager/generators/password_generator.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo_pwd_manager {

QVBoxLayout *vaultDialogColumn(QDialog *dialog)
{
    // Passing the dialog to the constructor installs the layout on it, so this is called once per
    // dialog: Qt does not replace a layout that a widget already has.
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    return layout;
}

QLabel *vaultDialogTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    QFont font = title->font();
    font.setPixelSize(22);
    title->setFont(font);
    return title;
}

QPushButton *vaultTextButton(const QString &objectName, const QString &text, QWidget *parent)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setMinimumHeight(40);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in a text field
    // would then press one of them.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { color: %1; padding: 0 16px; border: none; }"
                          "QPushButton:disabled { color: %2; }"_qs.arg(halvo_pluggable_ui::cssColor(scheme.primary),
                                                                     halvo_pluggable_ui::cssColor(scheme.outline)));
    return button;
}

QLabel *vaultHeadline(const QString &text, QWidget *parent)
{
    auto *title = new halvo_pluggable_ui::PlainLabel(text, parent);
    QFont font = title->font();
    font.setPixelSize(22);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    return title;
}

QLabel *vaultSectionHeading(const QString &text, QWidget *parent)
{
    auto *heading = new QLabel(text, parent);
    QFont font = heading->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    halvo_pluggable_ui::setTextColor(heading, halvo_pluggable_ui::shellScheme().primary);
    return heading;
}

QLineEdit *vaultTextField(const QString &objectName, halvo_pluggable_ui::MaterialIcon icon, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setMinimumHeight(40);
    // The action has no handler here, so the icon is decoration; QLineEdit shifts its text to the
    // right to make room for it.
    field->addAction(halvo_pluggable_ui::materialQIcon(icon, halvo_pluggable_ui::shellScheme().onSurfaceVariant, 20),
                     QLineEdit::LeadingPosition);
    return field;
}

QLabel *vaultFieldLabel(const QString &text, QWidget *field, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(halvo_pluggable_ui::smallBodyFont());
    halvo_pluggable_ui::setTextColor(label, halvo_pluggable_ui::shellScheme().onSurfaceVariant);
    // The buddy gives the field the focus when the label's text holds a mnemonic such as "&Name".
    // The field must not be null, since its accessible name is read next.
    label->setBuddy(field);
    // A name the caller has already set is kept; only an unnamed field takes the label's text.
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(text);
    return label;
}

QWidget *vaultFieldWithButtons(QWidget *field, const QList<QWidget *> &buttons, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The stretch of 1 gives the field all the spare width, while the buttons keep their own size.
    // Adding the widgets to the layout also makes the row their parent.
    layout->addWidget(field, 1);
    for (QWidget *button : buttons)
        layout->addWidget(button);
    return row;
}

void setRevealIcon(QToolButton *button, bool hidden)
{
    using halvo_pluggable_ui::MaterialIcon;
    button->setIcon(halvo_pluggable_ui::materialQIcon(hidden ? MaterialIcon("visibility") : MaterialIcon("visibility_off"),
                                                      halvo_pluggable_ui::shellScheme().onSurfaceVariant, 20));
    button->setToolTip(hidden ? u"Show"_qs : u"Hide"_qs);
    // Copies the tooltip set just above, so the order of the two lines matters: swapped, assistive
    // technology would announce the previous state.
    button->setAccessibleName(button->toolTip());
}

QToolButton *vaultRevealButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    // Starts in the hidden state. The button does not toggle itself: whoever switches the field's
    // echo mode calls setRevealIcon with the new state.
    setRevealIcon(button, true);
    return button;
}

QFrame *vaultRule(Qt::Orientation orientation, QWidget *parent)
{
    auto *rule = new QFrame(parent);
    // Only the thickness is fixed; the length comes from the layout that holds the rule.
    if (orientation == Qt::Horizontal)
        rule->setFixedHeight(1);
    else
        rule->setFixedWidth(1);
    halvo_pluggable_ui::fillBackground(rule, halvo_pluggable_ui::shellScheme().outlineVariant);
    return rule;
}

QWidget *vaultOrRule(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(vaultRule(Qt::Horizontal, row), 1);
    auto *word = new QLabel(u"or"_qs, row);
    halvo_pluggable_ui::setTextColor(word, halvo_pluggable_ui::shellScheme().onSurfaceVariant);
    layout->addWidget(word);
    layout->addWidget(vaultRule(Qt::Horizontal, row), 1);
    return row;
}

// Finds the spinner again by its object name, so the caller keeps no pointer to it. Ending a busy
// state that never began changes nothing, because there is no ring yet.
void setButtonBusy(QPushButton *button, bool busy)
{
    auto *ring = button->findChild<halvo_pluggable_ui::ProgressRing *>(u"buttonBusyRing"_qs);
    if (!busy) {
        if (ring) {
            ring->hide();
            button->setIcon(button->property("idleIcon").value<QIcon>());
        }
        return;
    }
    if (!ring) {
        ring = new halvo_pluggable_ui::ProgressRing(16, 2.0, button);
        ring->setObjectName(u"buttonBusyRing"_qs);
        ring->setColor(halvo_pluggable_ui::shellScheme().outline);
        // Lets clicks on the ring reach the button beneath it.
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Saved only when the ring is created: on a repeated busy call the button's icon is
        // already empty, and saving it again would lose the real one.
        button->setProperty("idleIcon", button->icon());
    }
    button->setIcon(QIcon());
    ring->resize(16, 16);
    // Centres the 16-pixel ring vertically: a button 40 high puts it at y = 12. The position is
    // worked out on each busy call and does not follow a later resize.
    ring->move(14, (button->height() - 16) / 2);
    ring->show();
}

QPushButton *vaultChoiceChip(const QString &objectName, const QString &label, QWidget *parent)
{
    using halvo_pluggable_ui::cssColor;
    const auto &s = halvo_pluggable_ui::shellScheme();
    auto *chip = new QPushButton(label, parent);
    chip->setObjectName(objectName);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    // The third colour is used twice, for the fill and the border of a checked chip, so that the
    // outline disappears into the fill.
    chip->setStyleSheet(u"QPushButton { border: 1px solid %1; border-radius: 8px; padding: 5px 12px; "
                        "background: transparent; color: %2; }"
                        "QPushButton:checked { background: %3; color: %4; border-color: %3; }"_qs
                            .arg(cssColor(s.outline), cssColor(s.onSurfaceVariant), cssColor(s.secondaryContainer),
                                 cssColor(s.onSecondaryContainer)));
    return chip;
}

void addGeneratorClassChips(QLayout *layout, QWidget *parent, QObject *owner, const GeneratorClassChipTexts &texts,
                            PasswordGeneratorConfig &config, std::function<void()> changed)
{
    // The order pairs with `texts` by index: the chip built from texts[2] switches digits.
    // Reordering one array alone would make labels switch the wrong class.
    const std::array<bool PasswordGeneratorConfig::*, 4> flags = {
        &PasswordGeneratorConfig::uppercase, &PasswordGeneratorConfig::lowercase, &PasswordGeneratorConfig::digits,
        &PasswordGeneratorConfig::symbols};
    for (std::size_t i = 0; i < flags.size(); ++i) {
        QPushButton *chip = vaultChoiceChip(QString::fromLatin1(texts[i].first), texts[i].second, parent);
        // Set before the signal is connected, so that showing the initial state does not run
        // `changed`.
        chip->setChecked(config.*flags[i]);
        // `config` is captured by reference and must outlive `owner`; the member pointer is
        // copied, because the array is gone once this function returns.
        QObject::connect(chip, &QPushButton::toggled, owner, [&config, changed, flag = flags[i]](bool on) {
            PasswordGeneratorConfig next = config;
            next.*flag = on;
            config = next;
            changed();
        });
        layout->addWidget(chip);
    }
}

QCoro::Task<bool> askVaultQuestion(QWidget *parent, QString objectName, QString title, QString text, QString no,
                                   QString yes, bool danger)
{
    using halvo_pluggable_ui::cssColor;
    // A guarded pointer, because the dialog may be destroyed together with its parent while the
    // coroutine waits below.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    QVBoxLayout *column = vaultDialogColumn(dialog);
    column->addWidget(vaultDialogTitle(title, dialog));
    auto *label = new QLabel(text, dialog);
    label->setObjectName(u"questionText"_qs);
    // The question may quote text the user typed, such as an entry's title; plain text shows any
    // markup in it literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    column->addWidget(label);
    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    QPushButton *cancel = vaultTextButton(u"questionNo"_qs, no, dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    auto *confirm = new QPushButton(yes, dialog);
    confirm->setObjectName(u"questionYes"_qs);
    confirm->setAutoDefault(false);
    confirm->setCursor(Qt::PointingHandCursor);
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    confirm->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 20px; "
                           "padding: 8px 20px; }"_qs.arg(cssColor(danger ? scheme.error : scheme.primary),
                                                         cssColor(danger ? scheme.onError : scheme.onPrimary)));
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    actions->addWidget(confirm);
    column->addLayout(actions);
    // Return on no action keeps things as they are.
    halvo_pluggable_ui::makeSafeAnswerDefault(cancel);
    dialog->setModal(true);
    // Returns at once, and the coroutine waits for the end of the dialog instead of running a
    // nested event loop.
    dialog->open();
    const std::optional<int> result = co_await halvo_pluggable_ui::DialogFinished{dialog.data()};
    if (dialog)
        dialog->deleteLater();
    // An empty result compares unequal to Accepted and therefore counts as no, like a rejection.
    co_return result == QDialog::Accepted;
}

QSlider *vaultSlider(const QString &objectName, int low, int high, int value, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(objectName);
    // The range goes first, since setValue clamps to it: with Qt's default of 0 to 99, a value of
    // 120 meant for 8 to 128 would end up as 99.
    slider->setRange(low, high);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setValue(value);
    return slider;
}

} // namespace halvo_pwd_manager
