/*
 * Helpers for the view tests that save a picture of a widget and read back what a view shows,
 * leaving hidden widgets out of the lists.
 */
#pragma once

#include "halvo_pluggable_ui/views/kit/split_body.h"

#include <QDir>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace attention_test {

inline void saveAttentionShot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    // Saving does not create folders, so the folder has to exist first.
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + u'/' + name));
}

template <typename T>
QList<T *> shownWidgets(QWidget *root, const QString &name = {})
{
    QList<T *> out;
    for (T *widget : root->findChildren<T *>(name)) {
        // Visibility is taken relative to the root, so a view that was not shown itself still
        // yields its widgets.
        if (widget->isVisibleTo(root))
            out.append(widget);
    }
    return out;
}

inline QStringList labelTexts(QWidget *root, const QString &name)
{
    QStringList out;
    for (QLabel *label : shownWidgets<QLabel>(root, name))
        out.append(label->text());
    return out;
}

// The title of the detail's page over the list, empty where none shows.
inline QString detailPageTitle(QWidget *view)
{
    auto *body = view->findChild<halvo_pluggable_ui::SplitBody *>();
    return body && body->detailPage() ? body->detailPage()->windowTitle() : QString();
}

} // namespace attention_test
