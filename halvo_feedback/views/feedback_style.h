#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace halvo_feedback {

// The one accent of the feedback overlay.
inline const QColor kFeedbackAccent = QColor(0xFF, 0x98, 0x00);
inline const QColor kFeedbackErrorRed = QColor(0xD3, 0x2F, 0x2F);
inline const QColor kFeedbackSuccessGreen = QColor(0x38, 0x8E, 0x3C);

// A dialog's title line.
QLabel *makeDialogTitle(const QString &text, QWidget *parent);
// Filled in the accent colour with white text.
void styleAccentButton(QPushButton *button);
// A red or green message bar in the window of `anchor`.
void showFeedbackError(QWidget *anchor, const QString &text);
void showFeedbackSuccess(QWidget *anchor, const QString &text);

} // namespace halvo_feedback
