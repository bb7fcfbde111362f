/*
 * Builds the bare frame of a small question dialog and hands back both the dialog and its column,
 * so that the caller can add text and buttons before opening it.
 */
#include "halvo_pluggable_ui/views/kit/kit_question.h"

#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QDialog>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {

QDialog *kitQuestion(QWidget *over, const QString &objectName, const QString &title, QVBoxLayout **column)
{
    auto *dialog = new QDialog(over);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto *heading = new PlainLabel(title, dialog);
    QFont font = heading->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    *column = layout;
    // Still hidden here. Once it is closed Qt deletes it, so a caller that keeps the pointer
    // longer needs a QPointer.
    return dialog;
}

} // namespace halvo_pluggable_ui
