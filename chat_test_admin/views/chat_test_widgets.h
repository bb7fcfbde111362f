#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

namespace chat_test_admin {

// A single-choice row of segments: exclusive checkable buttons, one per
// value, joined into one outlined strip.
class SegmentedControl : public QWidget
{
    Q_OBJECT
public:
    // `segments`: value and label, in order.
    SegmentedControl(const QList<QPair<QString, QString>> &segments, const QString &value, QWidget *parent = nullptr);

    QString value() const { return m_value; }
    QAbstractButton *button(const QString &value) const;

signals:
    // The user chose another segment.
    void valueChanged(const QString &value);

private:
    QString m_value;
    QList<QPair<QString, QAbstractButton *>> m_buttons;
    QButtonGroup *m_group = nullptr;
};

// The bar at the top of a chat-test screen: its title at the left; the
// screen adds its controls to row().
class ChatTestToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit ChatTestToolbar(const QString &title, QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }

private:
    QHBoxLayout *m_row = nullptr;
};

// A small rounded chip with a short text (a chat mode, a tag).
QLabel *makeChatTestChip(const QString &text, QWidget *parent);
// The theme's outline colour, for muted texts.
QColor chatTestOutlineColor();
// A colour given as "#RRGGBB".
QColor chatTestColor(const QString &name);

} // namespace chat_test_admin

#include "kavra_admin/views/fleet_widgets.h"

namespace chat_test_admin {

// The body of a list screen: the list in a load state whose empty text is
// muted, named `name`; Retry calls `retry`.
kavra_admin::FleetLoadState *makeChatTestLoadState(QWidget *owner, const QString &name, kavra_admin::FleetRowList *list,
                                                   const QString &emptyText, const std::function<void()> &retry);

} // namespace chat_test_admin
