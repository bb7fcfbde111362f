/*
 * Lays out a scrollable card on which a password is generated, rated and copied. The length slider
 * writes into m_config, and the class chips are given the same config with a callback. Both lead
 * to regenerate(), which draws a new password into m_generated and refreshes the label, the meter
 * and the length text. copy() reads m_generated again, so it hands on the string on display and
 * draws no new one.
 */
#include "pwd_admin/views/generator_page.h"

#include "halvo_pwd_manager/views/entropy_meter.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "platform/interfaces/clipboard.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace pwd_admin {

using namespace halvo_pluggable_ui;
using namespace std::chrono_literals;
using halvo_pwd_manager::PasswordGeneratorConfig;

GeneratorPage::GeneratorPage(std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : QWidget(parent)
    , m_clipboard(std::move(clipboard))
{
    setObjectName(u"generatorPage"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the holder follow the viewport's width; at a fixed size, the stretches around the card
    // would have no spare room to share out.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *holder = new QWidget(scroll);
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(16, 24, 16, 24);
    auto *card = new QFrame(holder);
    card->setObjectName(u"generatorCard"_qs);
    card->setMaximumWidth(500);
    // QLabel is a QFrame too, so a bare QFrame rule would also paint the labels inside the card.
    // The object name limits it to the card.
    card->setStyleSheet(u"QFrame#generatorCard { background: %1; border-radius: 16px; }"_qs.arg(
        cssColor(scheme.surfaceContainerLow)));
    auto *cardRow = new QHBoxLayout();
    cardRow->addStretch(1);
    // With 100 parts against 1 on each side the card takes nearly the whole row, about 392 of 400
    // pixels. Once it reaches its maximum of 500 the rest goes to the sides, so a row of 800
    // leaves 150 on each.
    cardRow->addWidget(card, 100);
    cardRow->addStretch(1);
    holderColumn->addLayout(cardRow);
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    // This comes to 320. With the holder's margins of 16 on both sides, a viewport narrower than
    // 352 scrolls sideways instead of squeezing the card.
    card->setMinimumWidth(qMin(500, 320));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(halvo_pwd_manager::vaultHeadline(u"Password Generator"_qs, card));

    m_text = new QLabel(card);
    m_text->setObjectName(u"generatedPassword"_qs);
    // A password may contain characters such as < or &. As rich text they could be read as markup,
    // and the label would differ from what is copied.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(18);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_text->setFont(mono);
    m_text->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 8px; padding: 16px; }"_qs.arg(
        cssColor(scheme.surfaceContainerHighest), cssColor(scheme.onSurface)));
    column->addWidget(m_text);
    m_meter = new halvo_pwd_manager::EntropyMeter(QString(), card);
    m_meter->setObjectName(u"generatorStrength"_qs);
    column->addWidget(m_meter);

    auto *lengthRow = new QHBoxLayout();
    m_length = new QLabel(card);
    m_length->setObjectName(u"generatorLengthLabel"_qs);
    // Reserves room for the longest text, so that the slider does not shift when the length goes
    // from 9 to 10.
    m_length->setMinimumWidth(m_length->fontMetrics().horizontalAdvance(u"Length: 64"_qs) + 4);
    lengthRow->addWidget(m_length);
    QSlider *slider = halvo_pwd_manager::vaultSlider(u"generatorPageLength"_qs, 8, 64, m_config.length, card);
    slider->setAccessibleName(u"Length"_qs);
    // The new length must be in m_config before regenerate() runs, which reads it for both the
    // password and the label. The slider is the sender, so it is alive whenever this runs.
    connect(slider, &QSlider::valueChanged, this, [this, slider](int value) {
        m_config = m_config.copyWith({.length = value});
        slider->setToolTip(QString::number(value));
        regenerate();
    });
    lengthRow->addWidget(slider, 1);
    column->addLayout(lengthRow);

    auto *chipHolder = new QWidget(card);
    auto *chips = new FlowLayout(chipHolder, 8, 8);
    chips->setContentsMargins(0, 0, 0, 0);
    halvo_pwd_manager::addGeneratorClassChips(chips, chipHolder, this,
                                              {{{"pageUppercase", u"Uppercase (A-Z)"_qs},
                                                {"pageLowercase", u"Lowercase (a-z)"_qs},
                                                {"pageDigits", u"Digits (0-9)"_qs},
                                                {"pageSymbols", u"Symbols (!@#$)"_qs}}},
                                              m_config, [this] { regenerate(); });
    column->addWidget(chipHolder);

    auto *buttons = new QHBoxLayout();
    QPushButton *generate = makeFilledButton(u"pageGenerate"_qs, MaterialIcon("refresh"), u"Generate"_qs, card);
    connect(generate, &QPushButton::clicked, this, &GeneratorPage::regenerate);
    buttons->addWidget(generate, 1);
    QPushButton *copyButton = makeOutlinedButton(u"pageCopy"_qs, MaterialIcon("content_copy"), u"Copy"_qs, card);
    connect(copyButton, &QPushButton::clicked, this, &GeneratorPage::copy);
    buttons->addWidget(copyButton, 1);
    column->addLayout(buttons);

    // Fills the card for the first time. It has to come after the widgets are built, because
    // regenerate() uses m_text, m_meter and m_length without a null check.
    regenerate();
}

void GeneratorPage::regenerate()
{
    m_generated = m_generator.generate(m_config);
    m_text->setText(m_generated);
    m_meter->setText(m_generated);
    // Shows the configured length, not the size of the generated string.
    m_length->setText(u"Length: "_qs + QString::number(m_config.length));
}

void GeneratorPage::copy()
{
    if (m_clipboard)
        m_clipboard->setText(m_generated);
    MessageBar::show(this, u"Copied to clipboard"_qs, 2000ms);
}

} // namespace pwd_admin
