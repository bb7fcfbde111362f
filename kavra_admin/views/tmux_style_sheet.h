#pragma once

#include "kavra_admin/state/tmux_display_settings.h"

#include <QAbstractButton>
#include <QDialog>

#include <functional>

class QLabel;
class QSlider;

namespace kavra_admin {

// A round colour swatch; the current one carries a ring and a check mark.
class TmuxSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    TmuxSwatch(quint32 argb, QWidget *parent = nullptr);
    quint32 argb() const { return m_argb; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    quint32 m_argb;
    bool m_selected = false;
};

// The display settings of a terminal pane: a preview, the font size, font
// and background colours, saved for this agent or for all agents. Changes
// show only in the preview until a save button is pressed; closing it in any
// other way changes nothing.
class TmuxStyleSheet : public QDialog
{
    Q_OBJECT
public:
    explicit TmuxStyleSheet(const TmuxDisplayStyle &initial, QWidget *parent = nullptr);

    const TmuxDisplayStyle &current() const { return m_style; }
    void setFontSize(int size);
    void pickFontColor(quint32 argb);
    void pickBackgroundColor(quint32 argb);

signals:
    void styleChosen(const TmuxDisplayStyle &style, bool applyToAll);

private:
    void refresh();
    QWidget *swatchRow(const std::array<quint32, 8> &colors, const QString &name,
                       std::function<void(quint32)> pick);

    TmuxDisplayStyle m_style;
    QLabel *m_preview = nullptr;
    QLabel *m_sizeValue = nullptr;
    QSlider *m_slider = nullptr;
    QList<TmuxSwatch *> m_fontSwatches;
    QList<TmuxSwatch *> m_backgroundSwatches;
};

} // namespace kavra_admin
