#pragma once

#include "halvo_base/json/json_reader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>

namespace artifacts_test {

inline QString shotPath(const QString &name)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder + u'/' + name;
}

// The open top-level dialog with this object name, or null.
inline QDialog *openDialog(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->objectName() == name)
            return dialog;
    }
    return nullptr;
}

inline QDialog *waitForDialog(const QString &name)
{
    QDialog *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = openDialog(name)) != nullptr; }, 5000);
    return found;
}

inline void clickChild(QWidget *parent, const QString &name)
{
    auto *button = parent->findChild<QAbstractButton *>(name);
    if (button)
        button->click();
}

inline QString dialogText(QDialog *dialog)
{
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("dialogText"));
    return label ? label->text() : QString();
}

inline halvo_base::Json bodyOf(const QByteArray &body)
{
    return halvo_base::parseJson(body).value_or(halvo_base::Json());
}

inline bool hasLabel(const QWidget &widget, const QString &text)
{
    for (auto *label : widget.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&widget) && label->text() == text)
            return true;
    }
    return false;
}

} // namespace artifacts_test
