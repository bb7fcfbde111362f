#include "halvo_feedback/views/feedback_style.h"

#include "halvo_pluggable_ui/views/kit/message_bar.h"

#include <QLabel>
#include <QPushButton>

namespace halvo_feedback {

QLabel *makeDialogTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setObjectName(u"feedbackDialogTitle"_qs);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

void styleAccentButton(QPushButton *button)
{
    button->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                          " padding: 5px 18px; min-height: 14px; font-weight: 600; }"
                          " QPushButton:disabled { background: %2; color: white; }"_qs.arg(
                              kFeedbackAccent.name(), kFeedbackAccent.lighter(130).name()));
}

void showFeedbackError(QWidget *anchor, const QString &text)
{
    halvo_pluggable_ui::MessageBar::showFailure(anchor, text, kFeedbackErrorRed);
}

void showFeedbackSuccess(QWidget *anchor, const QString &text)
{
    if (auto *bar = halvo_pluggable_ui::MessageBar::show(anchor, text))
        bar->setColors(kFeedbackSuccessGreen, Qt::white);
}

} // namespace halvo_feedback
