#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace halvo_pluggable_ui {

// A circular progress mark: an arc that fills with a known share, or spins
// while the share is unknown. The spin runs only while the ring is shown.
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressRing(int size, qreal stroke = 2.0, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    // 0..1, or nothing to spin.
    void setValue(std::optional<qreal> value);
    std::optional<qreal> value() const { return m_value; }
    bool isSpinning() const { return m_spin.isActive(); }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateSpin();

    int m_size;
    qreal m_stroke;
    QColor m_color;
    std::optional<qreal> m_value;
    int m_angle = 0;
    QTimer m_spin;
};

} // namespace halvo_pluggable_ui
