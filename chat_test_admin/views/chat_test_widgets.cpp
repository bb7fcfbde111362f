#include "chat_test_admin/views/chat_test_widgets.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "kavra_admin/views/fleet_widgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QResizeEvent>
#include <QToolButton>

namespace chat_test_admin {

using namespace halvo_pluggable_ui;

namespace {

QString segmentStyle(const ColorScheme &scheme)
{
    return uR"(
QToolButton { border: 1px solid %1; border-left-width: 0; padding: 4px 12px; background: transparent; color: %2; }
QToolButton[first="true"] { border-left-width: 1px; border-top-left-radius: 15px; border-bottom-left-radius: 15px; }
QToolButton[last="true"] { border-top-right-radius: 15px; border-bottom-right-radius: 15px; }
QToolButton:checked { background: %3; color: %4; font-weight: 600; }
QToolButton:hover:!checked { background: %5; }
)"_qs.arg(scheme.outline.name(), scheme.onSurface.name(), scheme.secondaryContainer.name(),
          scheme.onSecondaryContainer.name(), scheme.surfaceContainerHigh.name());
}

} // namespace

SegmentedControl::SegmentedControl(const QList<QPair<QString, QString>> &segments, const QString &value,
                                   QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_group(new QButtonGroup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    setStyleSheet(segmentStyle(bubbleScheme()));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const auto &[segmentValue, label] = segments.at(i);
        auto *button = new QToolButton(this);
        button->setObjectName(u"segment_"_qs + segmentValue);
        button->setText(label);
        button->setAccessibleName(label);
        button->setCheckable(true);
        button->setChecked(segmentValue == value);
        button->setFixedHeight(30);
        button->setMinimumWidth(44);
        button->setCursor(Qt::PointingHandCursor);
        button->setProperty("first", i == 0);
        button->setProperty("last", i == segments.size() - 1);
        m_group->addButton(button);
        row->addWidget(button);
        m_buttons.append({segmentValue, button});
        connect(button, &QToolButton::clicked, this, [this, v = segmentValue] {
            if (v == m_value)
                return;
            m_value = v;
            emit valueChanged(v);
        });
    }
}

QAbstractButton *SegmentedControl::button(const QString &value) const
{
    for (const auto &[v, button] : m_buttons) {
        if (v == value)
            return button;
    }
    return nullptr;
}

ChatTestToolbar::ChatTestToolbar(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 8, 8, 8);
    m_column->setSpacing(4);
    m_row = new QHBoxLayout;
    m_row->setSpacing(12);
    m_column->addLayout(m_row);
    // Cut with "…" only where even a line of its own is too short.
    auto *label = new halvo_pluggable_ui::ElidedTitleLabel(title, this);
    label->setObjectName(u"screenTitle"_qs);
    QFont font = label->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    m_title = label;
    m_row->addWidget(label);
}

void ChatTestToolbar::resizeEvent(QResizeEvent *event)
{
    placeTitle(event->size().width());
    QWidget::resizeEvent(event);
}

void ChatTestToolbar::placeTitle(int width)
{
    // What the controls ask for beside the title.
    int controls = 0;
    for (int index = 0; index < m_row->count(); ++index) {
        QLayoutItem *item = m_row->itemAt(index);
        if (item->widget() == m_title || item->isEmpty())
            continue;
        controls += item->sizeHint().width() + m_row->spacing();
    }
    const QMargins margins = m_column->contentsMargins();
    const bool beside = m_title->sizeHint().width() + controls <= width - margins.left() - margins.right();
    const bool isBeside = m_row->indexOf(m_title) >= 0;
    if (beside == isBeside)
        return;
    if (beside) {
        m_column->removeWidget(m_title);
        m_row->insertWidget(0, m_title);
    } else {
        m_row->removeWidget(m_title);
        m_column->insertWidget(0, m_title);
    }
}

QLabel *makeChatTestChip(const QString &text, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *chip = new QLabel(text, parent);
    chip->setObjectName(u"chip"_qs);
    chip->setTextFormat(Qt::PlainText);
    chip->setStyleSheet(u"QLabel { border: 1px solid %1; border-radius: 8px; padding: 1px 8px; "
                        "background: %2; color: %3; font-size: 11px; }"_qs.arg(
                            scheme.outlineVariant.name(), scheme.surfaceContainerLow.name(), scheme.onSurfaceVariant.name()));
    return chip;
}

QColor chatTestOutlineColor()
{
    return bubbleScheme().outline;
}

QColor chatTestColor(const QString &name)
{
    return QColor(name);
}

kavra_admin::FleetLoadState *makeChatTestLoadState(QWidget *owner, const QString &name, kavra_admin::FleetRowList *list,
                                                   const QString &emptyText, const std::function<void()> &retry)
{
    auto *state = new kavra_admin::FleetLoadState(list, {emptyText, std::nullopt, {}, std::nullopt}, owner);
    state->setObjectName(name);
    if (auto *empty = state->findChild<QLabel *>(u"emptyText"_qs))
        setTextColor(empty, chatTestOutlineColor());
    QObject::connect(state, &kavra_admin::FleetLoadState::retryRequested, owner, retry);
    return state;
}

} // namespace chat_test_admin
