#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QRadioButton;
class QSlider;

namespace halvo_ai_kavra_app {

class FontPrefsService;

// One font family the user may choose: its stored value (none for the
// system font) and its label.
struct FontFamilyChoice
{
    std::optional<QString> family;
    QString label;
};
const QList<FontFamilyChoice> &fontFamilyChoices();
// Whether text can be drawn in `family` here; a family that is not
// installed is drawn in the system font.
bool fontFamilyInstalled(const std::optional<QString> &family);

// "Font Settings": the text scale in steps of 0.2 from 0.8 to 2.0 and the
// font family, both stored for the user at once.
class FontSettingsScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.8;
    static constexpr double kStep = 0.2;
    static constexpr int kSteps = 6;

    explicit FontSettingsScreen(FontPrefsService &fonts, QWidget *parent = nullptr);

    QSlider *slider() const { return m_slider; }
    QLabel *valueLabel() const { return m_value; }
    QRadioButton *familyButton(int index) const { return m_families.value(index); }

    // The slider's step for a scale (the nearest one) and back.
    static int stepFor(double scale);
    static double scaleAt(int step);
    // "120%" for 1.2.
    static QString percentText(double scale);

private:
    void follow();
    // Runs a change of the stored value; a failure to store it is said.
    QCoro::Task<void> store(QCoro::Task<void> change);

    FontPrefsService &m_fonts;
    QSlider *m_slider = nullptr;
    QLabel *m_value = nullptr;
    QLabel *m_preview = nullptr;
    QWidget *m_readFailure = nullptr;
    QList<QRadioButton *> m_families;
    QFont m_previewBase;
};

} // namespace halvo_ai_kavra_app
