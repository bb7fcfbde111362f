/*
 * Shows how strong a password is as a coloured bar with a caption below it. setText() works out
 * the entropy result once, keeps it in m_result and feeds both parts from it: the bar gets the
 * fraction and the bar colour, the label gets the caption and the text colour. The constructor
 * ends with the same call, so a new meter already shows the strength of its first text. Static
 * switches turn a strength into its label and its two colours.
 */
#include "halvo_pwd_manager/views/entropy_meter.h"

#include "halvo_pluggable_ui/views/kit/css_color.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace halvo_pwd_manager {

class EntropyMeter::Bar final : public QWidget
{
public:
    explicit Bar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void set(double fraction, QColor color)
    {
        m_fraction = fraction;
        m_color = color;
        // Only schedules a repaint; the new values are read later in paintEvent().
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF whole = rect();
        QPainterPath clip;
        clip.addRoundedRect(whole, 4, 4);
        // The clip rounds the grey track and the coloured part together, so a short fill still
        // follows the curve at the left end.
        painter.setClipPath(clip);
        painter.fillRect(whole, QColor(0xEE, 0xEE, 0xEE)); // grey 200
        if (m_fraction > 0) {
            QRectF filled = whole;
            // At a fraction of 0.5, a bar 420 pixels wide is coloured over its left 210 pixels.
            filled.setWidth(whole.width() * m_fraction);
            painter.fillRect(filled, m_color);
        }
    }

private:
    double m_fraction = 0;
    QColor m_color;
};

QString EntropyMeter::strengthLabel(PasswordStrength strength)
{
    // There is no default case, so a compiler can warn when a new strength is added but not
    // handled. A value outside the listed ones gives an empty label.
    switch (strength) {
    case PasswordStrength::weak:
        return u"Weak"_qs;
    case PasswordStrength::fair:
        return u"Fair"_qs;
    case PasswordStrength::good:
        return u"Good"_qs;
    case PasswordStrength::strong:
        return u"Strong"_qs;
    case PasswordStrength::veryStrong:
        return u"Very Strong"_qs;
    }
    return {};
}

QColor EntropyMeter::strengthBarColor(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::weak:
        return QColor(0xF4, 0x43, 0x36);
    case PasswordStrength::fair:
        return QColor(0xFF, 0x98, 0x00);
    case PasswordStrength::good:
        return QColor(0xFF, 0xC1, 0x07);
    case PasswordStrength::strong:
        return QColor(0x8B, 0xC3, 0x4A);
    case PasswordStrength::veryStrong:
        return QColor(0x4C, 0xAF, 0x50);
    }
    return {};
}

// Each colour here is darker than the bar colour of the same strength, which keeps the small
// caption readable.
QColor EntropyMeter::strengthTextColor(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::weak:
        return QColor(0xD3, 0x2F, 0x2F);
    case PasswordStrength::fair:
        return QColor(0xF5, 0x7C, 0x00);
    case PasswordStrength::good:
        return QColor(0xFF, 0xA0, 0x00);
    case PasswordStrength::strong:
        return QColor(0x68, 0x9F, 0x38);
    case PasswordStrength::veryStrong:
        return QColor(0x38, 0x8E, 0x3C);
    }
    return {};
}

EntropyMeter::EntropyMeter(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_bar(new Bar(this))
    , m_caption(new QLabel(this))
{
    setObjectName(u"entropyMeter"_qs);
    m_caption->setObjectName(u"entropyCaption"_qs);
    QFont font = m_caption->font();
    font.setPixelSize(12);
    m_caption->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_bar);
    layout->addWidget(m_caption);
    setText(text);
}

void EntropyMeter::setText(const QString &text)
{
    // Must come first: the bar, the caption and the text colour below all read m_result.
    m_result = calculateEntropy(text);
    m_bar->set(m_result.fraction(), strengthBarColor(m_result.strength));
    m_caption->setText(caption());
    m_caption->setStyleSheet(u"color: %1;"_qs.arg(halvo_pluggable_ui::cssColor(strengthTextColor(m_result.strength))));
}

QString EntropyMeter::caption() const
{
    // Bits are rounded to the nearest whole number, so 52.4 bits of good strength read "Good (52
    // bits)".
    return u"%1 (%2 bits)"_qs.arg(strengthLabel(m_result.strength), QString::number(std::lround(m_result.bits)));
}

} // namespace halvo_pwd_manager
