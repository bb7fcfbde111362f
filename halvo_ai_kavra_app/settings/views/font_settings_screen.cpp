#include "halvo_ai_kavra_app/settings/views/font_settings_screen.h"

#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/settings/views/settings_widgets.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

const QList<FontFamilyChoice> &fontFamilyChoices()
{
    static const QList<FontFamilyChoice> choices{
        {std::nullopt, u"System default"_qs},
        {u"Inter"_qs, u"Inter (clean sans)"_qs},
        {u"Menlo"_qs, u"Menlo (monospace)"_qs},
    };
    return choices;
}

bool fontFamilyInstalled(const std::optional<QString> &family)
{
    return !family || QFontDatabase::hasFamily(*family);
}

int FontSettingsScreen::stepFor(double scale)
{
    return std::clamp(int(std::lround((scale - kMinScale) / kStep)), 0, kSteps);
}

double FontSettingsScreen::scaleAt(int step)
{
    // Rounded to tenths so that 1.2 is stored as 1.2, not 1.2000000000000002.
    return std::round((kMinScale + kStep * std::clamp(step, 0, kSteps)) * 10.0) / 10.0;
}

QString FontSettingsScreen::percentText(double scale)
{
    return QString::number(std::lround(scale * 100.0)) + u"%"_qs;
}

FontSettingsScreen::FontSettingsScreen(FontPrefsService &fonts, QWidget *parent)
    : QWidget(parent)
    , m_fonts(fonts)
{
    setObjectName(u"fontSettingsScreen"_qs);
    setUpPage(this, u"Font Settings"_qs);
    // An English page wherever it is opened from: its failures and the kit's
    // questions over it follow.
    setPageLanguage(this, PageLanguage::english);
    QVBoxLayout *column = addSettingsScrollColumn(this);
    QWidget *body = column->parentWidget();
    const ColorScheme &s = shellScheme();

    // The user's value could not be read: said, with a way to read it
    // again; nothing can be changed over it meanwhile.
    m_readFailure = new QWidget(body);
    m_readFailure->setObjectName(u"fontPrefsReadFailure"_qs);
    auto *failureLine = new QHBoxLayout(m_readFailure);
    failureLine->setContentsMargins(0, 0, 0, 0);
    const UserPrefNotRead notRead(u"Deine Schrift-Einstellungen"_qs, u"Your font settings"_qs);
    auto *failureText = settingsNote(notRead.words(platform::Language::english), body, s.error);
    failureText->setObjectName(u"fontPrefsReadFailureText"_qs);
    failureLine->addWidget(failureText, 1);
    auto *readAgain = new QPushButton(u"Read again"_qs, m_readFailure);
    readAgain->setObjectName(u"fontPrefsReadAgain"_qs);
    connect(readAgain, &QPushButton::clicked, this, [this] { halvo_log::runDetached(m_fonts.load()); });
    failureLine->addWidget(readAgain);
    column->addWidget(m_readFailure);

    column->addWidget(settingsCaps(u"Text size"_qs, body));
    QVBoxLayout *scaleColumn = nullptr;
    column->addWidget(settingsCard(body, &scaleColumn));
    auto *sliderRow = new QHBoxLayout;
    m_slider = new QSlider(Qt::Horizontal, body);
    m_slider->setObjectName(u"textScaleSlider"_qs);
    m_slider->setAccessibleName(u"Text size"_qs);
    m_slider->setRange(0, kSteps);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickInterval(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    sliderRow->addWidget(m_slider, 1);
    m_value = new QLabel(body);
    m_value->setObjectName(u"textScaleValue"_qs);
    m_value->setMinimumWidth(m_value->fontMetrics().horizontalAdvance(u"200%"_qs) + 8);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderRow->addWidget(m_value);
    scaleColumn->addLayout(sliderRow);
    m_preview = new QLabel(u"Preview: a sample text at the current scale."_qs, body);
    m_preview->setObjectName(u"textScalePreview"_qs);
    m_preview->setWordWrap(true);
    m_previewBase = QApplication::font(); // the scale applies to the unscaled font
    scaleColumn->addWidget(m_preview);
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        const double scale = scaleAt(step);
        if (std::abs(scale - m_fonts.prefs().textScale) > 1e-9)
            halvo_log::runDetached(store(m_fonts.setTextScale(scale)));
    });

    column->addWidget(settingsCaps(u"Font family"_qs, body));
    QVBoxLayout *familyColumn = nullptr;
    column->addWidget(settingsCard(body, &familyColumn));
    auto *group = new QButtonGroup(this);
    const QList<FontFamilyChoice> &choices = fontFamilyChoices();
    for (int i = 0; i < choices.size(); ++i) {
        const FontFamilyChoice &choice = choices[i];
        auto *row = new QHBoxLayout;
        auto *button = new QRadioButton(choice.label, body);
        button->setObjectName(u"fontFamily_"_qs + choice.family.value_or(u"system"_qs));
        if (choice.family && fontFamilyInstalled(choice.family)) {
            QFont drawn = button->font();
            drawn.setFamilies({*choice.family});
            button->setFont(drawn);
        }
        group->addButton(button, i);
        row->addWidget(button);
        if (!fontFamilyInstalled(choice.family)) {
            auto *missing = settingsNote(u"not installed — system font"_qs, body);
            missing->setObjectName(button->objectName() + u"Missing"_qs);
            missing->setWordWrap(false);
            row->addWidget(missing);
        }
        row->addStretch(1);
        familyColumn->addLayout(row);
        m_families.append(button);
        connect(button, &QRadioButton::clicked, this, [this, family = choice.family] {
            if (m_fonts.prefs().fontFamily != family)
                halvo_log::runDetached(store(m_fonts.setFontFamily(family)));
        });
    }

    auto *note = settingsNote(
        u"Settings are stored on talvik for each user and apply on every device (iPhone, iPad, Mac, Web)."_qs,
        body, s.outline);
    note->setObjectName(u"fontSettingsNote"_qs);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    column->addSpacing(8);
    column->addWidget(note);
    column->addStretch(1);

    connect(&m_fonts, &FontPrefsService::changed, this, &FontSettingsScreen::follow);
    follow();
}

void FontSettingsScreen::follow()
{
    const FontPrefs &prefs = m_fonts.prefs();
    {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(stepFor(prefs.textScale));
    }
    m_value->setText(percentText(prefs.textScale));
    QFont preview = m_previewBase;
    if (preview.pointSizeF() > 0)
        preview.setPointSizeF(m_previewBase.pointSizeF() * prefs.textScale);
    else
        preview.setPixelSize(qRound(m_previewBase.pixelSize() * prefs.textScale));
    m_preview->setFont(preview);
    const QList<FontFamilyChoice> &choices = fontFamilyChoices();
    for (int i = 0; i < choices.size(); ++i)
        m_families[i]->setChecked(choices[i].family == prefs.fontFamily);
    const bool unread = m_fonts.readFailed();
    m_readFailure->setVisible(unread);
    m_slider->setEnabled(!unread);
    for (QRadioButton *button : std::as_const(m_families))
        button->setEnabled(!unread);
}

QCoro::Task<void> FontSettingsScreen::store(QCoro::Task<void> change)
{
    QPointer self(this);
    try {
        co_await std::move(change);
    } catch (...) {
        const QString text =
            halvo_log::reportedFailure(u"kavra_app.font_prefs"_qs, u"The font setting was not stored."_qs,
                                       platform::Language::english);
        if (self)
            halvo_pluggable_ui::MessageBar::showFailure(self, text);
    }
}

} // namespace halvo_ai_kavra_app
