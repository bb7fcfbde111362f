/*
 * Lets the user generate a random password or a passphrase and hands the chosen one back. Every
 * option handler stores its value in a member and then calls regenerate(), which makes a new text
 * for the current mode and shows it with its strength. m_generated is the text on display, and
 * copyAndUse() takes exactly that one. show() opens the dialog, waits for it to finish and returns
 * the chosen text, or nothing when it was cancelled or deleted.
 */
#include "halvo_pwd_manager/views/password_generator_dialog.h"

#include "halvo_pwd_manager/views/entropy_meter.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "platform/interfaces/clipboard.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace halvo_pwd_manager {

using halvo_pluggable_ui::cssColor;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// Draws the two mode buttons as one pill, each rounding only its outer corners. The selectors use
// the object names given in the constructor, so renaming a button there loses its shape. The right
// button has no left border, otherwise the line between the two would be drawn twice.
QString segmentStyle()
{
    const auto &s = halvo_pluggable_ui::shellScheme();
    return u"QPushButton { border: 1px solid %1; padding: 8px 16px; background: transparent; color: %2; }"
           "QPushButton:checked { background: %3; color: %4; }"
           "QPushButton#generatorModeRandom { border-top-left-radius: 20px; border-bottom-left-radius: 20px; }"
           "QPushButton#generatorModePassphrase { border-left: none; border-top-right-radius: 20px; "
           "border-bottom-right-radius: 20px; }"_qs.arg(cssColor(s.outline), cssColor(s.onSurface),
                                                        cssColor(s.secondaryContainer),
                                                        cssColor(s.onSecondaryContainer));
}

} // namespace

PasswordGeneratorDialog::PasswordGeneratorDialog(std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : QDialog(parent)
    , m_clipboard(std::move(clipboard))
{
    setObjectName(u"passwordGeneratorDialog"_qs);
    setWindowTitle(u"Generate Password"_qs);
    const auto &scheme = halvo_pluggable_ui::shellScheme();

    QVBoxLayout *layout = vaultDialogColumn(this);
    layout->addWidget(vaultDialogTitle(u"Generate Password"_qs, this));

    auto *content = new QWidget(this);
    content->setFixedWidth(420);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_text = new halvo_pluggable_ui::PlainLabel(content);
    m_text->setObjectName(u"generatedText"_qs);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(16);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    m_text->setFont(mono);
    m_text->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 8px; padding: 16px; }"_qs.arg(
        cssColor(scheme.surfaceContainerHighest), cssColor(scheme.onSurface)));
    // Room for a 64-character password on three lines.
    m_text->setMinimumHeight(76);
    column->addWidget(m_text);

    // Starts with an empty text; the setMode() call at the end of the constructor gives it the
    // first password.
    m_meter = new EntropyMeter({}, content);
    column->addWidget(m_meter);

    auto *segments = new QWidget(content);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 4, 0, 4);
    segmentRow->setSpacing(0);
    m_randomSegment = new QPushButton(halvo_pluggable_ui::materialQIcon(MaterialIcon("password"), {}, 18),
                                      u"Random"_qs, segments);
    m_randomSegment->setObjectName(u"generatorModeRandom"_qs);
    m_passphraseSegment = new QPushButton(halvo_pluggable_ui::materialQIcon(MaterialIcon("text_fields"), {}, 18),
                                          u"Passphrase"_qs, segments);
    m_passphraseSegment->setObjectName(u"generatorModePassphrase"_qs);
    // A button group is exclusive by default, so checking one segment unchecks the other.
    auto *modes = new QButtonGroup(this);
    for (QPushButton *segment : {m_randomSegment, m_passphraseSegment}) {
        segment->setCheckable(true);
        segment->setStyleSheet(segmentStyle());
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        modes->addButton(segment);
        segmentRow->addWidget(segment);
    }
    m_randomSegment->setChecked(true);
    // Listens to clicked and not toggled: setMode() itself calls setChecked(), and only a user's
    // click should start a mode change.
    connect(m_randomSegment, &QPushButton::clicked, this, [this] { setMode(GeneratorMode::password); });
    connect(m_passphraseSegment, &QPushButton::clicked, this, [this] { setMode(GeneratorMode::passphrase); });
    column->addWidget(segments);

    // The order of the pages matters: setMode() selects them by index, 0 for the password options
    // and 1 for the passphrase options.
    m_options = new QStackedWidget(content);
    m_options->addWidget(buildPasswordOptions());
    m_options->addWidget(buildPassphraseOptions());
    column->addWidget(m_options);

    auto *regenerate = halvo_pluggable_ui::makeOutlinedButton(u"generatorRegenerate"_qs, MaterialIcon("refresh"),
                                                              u"Regenerate"_qs, content);
    connect(regenerate, &QPushButton::clicked, this, &PasswordGeneratorDialog::regenerate);
    column->addWidget(regenerate);
    layout->addWidget(content);

    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    QPushButton *cancel = vaultTextButton(u"generatorCancel"_qs, u"Cancel"_qs, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *use = halvo_pluggable_ui::makeFilledButton(u"generatorCopyUse"_qs, MaterialIcon("content_copy"),
                                                     u"Copy && Use"_qs, this); // "&&": a plain ampersand
    // The accessible name is plain text without shortcut marks, so here a single ampersand is
    // right.
    use->setAccessibleName(u"Copy & Use"_qs);
    use->setDefault(true);
    connect(use, &QPushButton::clicked, this, &PasswordGeneratorDialog::copyAndUse);
    actions->addWidget(cancel);
    actions->addWidget(use);
    layout->addLayout(actions);

    // Must stay last: it touches the segments, the option pages, the text and the meter, and it
    // generates the first password so that the dialog never opens empty.
    setMode(GeneratorMode::password);
}

QPushButton *PasswordGeneratorDialog::makeChip(const QString &objectName, const QString &label, QWidget *parent)
{
    return vaultChoiceChip(objectName, label, parent);
}

// Builds the page for random passwords: a length from 8 to 64 and the character classes. The
// slider and its number are set from m_config before the signal is connected, so building the page
// generates nothing.
QWidget *PasswordGeneratorDialog::buildPasswordOptions()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(u"Length: "_qs, page));
    auto *slider = vaultSlider(u"generatorLength"_qs, 8, 64, m_config.length, page);
    m_lengthValue = new QLabel(QString::number(m_config.length), page);
    m_lengthValue->setObjectName(u"generatorLengthValue"_qs);
    // Keeps a minimum width for the number, so the slider beside it does not jump as digits come
    // and go.
    m_lengthValue->setMinimumWidth(24);
    m_lengthValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Moving the slider to 20 puts 20 into m_config, shows "20" and makes a new password at once.
    // This happens for each value passed while dragging.
    connect(slider, &QSlider::valueChanged, this, [this](int value) {
        m_config = m_config.copyWith({.length = value});
        m_lengthValue->setText(QString::number(value));
        regenerate();
    });
    row->addWidget(slider, 1);
    row->addWidget(m_lengthValue);
    column->addLayout(row);

    auto *chips = new QHBoxLayout();
    chips->setSpacing(8);
    // The helper receives the configuration and regenerate() as its callback, so a change of
    // character classes renews the password as the slider does.
    addGeneratorClassChips(chips, page, this,
                           {{{"generatorUppercase", u"A-Z"_qs},
                             {"generatorLowercase", u"a-z"_qs},
                             {"generatorDigits", u"0-9"_qs},
                             {"generatorSymbols", u"!@#$"_qs}}},
                           m_config, [this] { regenerate(); });
    chips->addStretch(1);
    column->addLayout(chips);
    // Both option pages share one height: this one keeps to the top.
    column->addStretch(1);
    return page;
}

// Builds the page for passphrases: 3 to 10 words, a separator and two switches. Its handlers write
// plain members, which regenerate() reads only in passphrase mode.
QWidget *PasswordGeneratorDialog::buildPassphraseOptions()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(u"Words: "_qs, page));
    auto *slider = vaultSlider(u"generatorWords"_qs, 3, 10, m_wordCount, page);
    m_wordsValue = new QLabel(QString::number(m_wordCount), page);
    m_wordsValue->setObjectName(u"generatorWordsValue"_qs);
    m_wordsValue->setMinimumWidth(24);
    m_wordsValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(slider, &QSlider::valueChanged, this, [this](int value) {
        // Store first, then regenerate: with the order turned round, the passphrase would still
        // have the former number of words.
        m_wordCount = value;
        m_wordsValue->setText(QString::number(value));
        regenerate();
    });
    row->addWidget(slider, 1);
    row->addWidget(m_wordsValue);
    column->addLayout(row);

    auto *separators = new QHBoxLayout();
    separators->setSpacing(8);
    separators->addWidget(new QLabel(u"Separator: "_qs, page));
    // Makes the separators exclusive, so one choice replaces the other.
    auto *group = new QButtonGroup(page);
    // Pairs of label and actual separator. They differ only for the last one, where a bare blank
    // on the chip could not be seen.
    const std::pair<QString, QString> choices[] = {
        {u"-"_qs, u"-"_qs}, {u"."_qs, u"."_qs}, {u"_"_qs, u"_"_qs}, {u"space"_qs, u" "_qs}};
    int index = 0;
    for (const auto &[label, value] : choices) {
        // The running index gives the chips the object names generatorSeparator0 to
        // generatorSeparator3, in the order of `choices`.
        QPushButton *chip = makeChip(u"generatorSeparator%1"_qs.arg(index++), label, page);
        chip->setChecked(value == m_separator);
        group->addButton(chip);
        m_separatorChips.append(chip);
        // Captures a copy of the separator, since `choices` is gone when the chip is clicked.
        // Clicking the chip already selected also makes a new passphrase.
        connect(chip, &QPushButton::clicked, this, [this, value] {
            m_separator = value;
            regenerate();
        });
        separators->addWidget(chip);
    }
    separators->addStretch(1);
    column->addLayout(separators);

    auto *toggles = new QHBoxLayout();
    toggles->setSpacing(8);
    QPushButton *capitalize = makeChip(u"generatorCapitalize"_qs, u"Capitalize"_qs, page);
    // These two are independent switches outside a button group, so toggled supplies the new state
    // directly. It is connected after the chip is made, and m_capitalize keeps its initial value
    // until the first change.
    connect(capitalize, &QPushButton::toggled, this, [this](bool on) {
        m_capitalize = on;
        regenerate();
    });
    QPushButton *number = makeChip(u"generatorAddNumber"_qs, u"Add Number"_qs, page);
    connect(number, &QPushButton::toggled, this, [this](bool on) {
        m_addNumber = on;
        regenerate();
    });
    toggles->addWidget(capitalize);
    toggles->addWidget(number);
    toggles->addStretch(1);
    column->addLayout(toggles);
    return page;
}

// Switches the segments, the option page and the generated text together. The settings of the
// other mode stay in their members and are there again on return.
void PasswordGeneratorDialog::setMode(GeneratorMode mode)
{
    m_mode = mode;
    const bool password = mode == GeneratorMode::password;
    // In an exclusive group, unchecking the checked button has no effect. When the mode is changed
    // from code, it is the call that checks the other segment which releases this one.
    m_randomSegment->setChecked(password);
    m_passphraseSegment->setChecked(!password);
    m_options->setCurrentIndex(password ? 0 : 1);
    regenerate();
}

// The single place where a text is generated. Label and meter are both set from m_generated, so
// what is shown, rated and later returned is the same text.
void PasswordGeneratorDialog::regenerate()
{
    m_generated = m_mode == GeneratorMode::password
                      ? m_passwords.generate(m_config)
                      : m_passphrases.generate(m_wordCount, m_separator, m_capitalize, m_addNumber);
    m_text->setText(m_generated);
    m_meter->setText(m_generated);
}

void PasswordGeneratorDialog::copyAndUse()
{
    // The clipboard is optional: without one the password is still chosen and returned, only not
    // copied.
    if (m_clipboard)
        m_clipboard->setText(m_generated);
    // Has to be set before accept(), because show() reads the choice after the dialog has
    // finished.
    m_chosen = m_generated;
    accept();
}

HALVO_DIALOG_WAY({"passwordGeneratorDialog", "page:entryForm", "entryGenerate"});
QCoro::Task<std::optional<QString>> PasswordGeneratorDialog::show(QWidget *context,
                                                                  std::shared_ptr<platform::Clipboard> clipboard)
{
    QPointer dialog = new PasswordGeneratorDialog(std::move(clipboard), context);
    // The dialog must outlive its closing, as the chosen text is read from it afterwards; it is
    // deleted explicitly below.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setModal(true);
    dialog->QDialog::open();
    const std::optional<int> result = co_await halvo_pluggable_ui::DialogFinished{dialog.data()};
    // The dialog can go together with its parent during the wait. That counts as nothing chosen,
    // and the dialog is not touched again.
    if (!dialog)
        co_return std::nullopt;
    // Copied into a local before deletion is scheduled, so the returned text does not depend on
    // the dialog. A dialog that was closed without being accepted gives nothing.
    std::optional<QString> chosen = result == QDialog::Accepted ? dialog->chosen() : std::nullopt;
    dialog->deleteLater();
    co_return chosen;
}

} // namespace halvo_pwd_manager
