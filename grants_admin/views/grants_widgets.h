#pragma once

#include <QColor>
#include <QLabel>
#include <QStringList>
#include <QString>

#include <functional>

class QDialog;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace grants_admin {

// A text cut to at most `maxLines` lines at its width, the last line ending
// in "…" when the text goes on.
class ClampedLabel final : public QLabel
{
public:
    ClampedLabel(const QString &text, int maxLines, QWidget *parent);
    QString fullText() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QStringList linesFor(int width) const;

    QString m_text;
    int m_maxLines;
};

// A rounded pill with a text: `fill` behind it, an optional border.
QLabel *grantsPill(const QString &text, const QColor &textColor, const QColor &fill, const QColor &border,
                   int pixelSize, QWidget *parent, int fontWeight = 400);
// A window-modal dialog over `parent` with a column (24 wide margins) that
// starts with `title` as heading; the caller adds the rest to its layout.
QDialog *grantsDialog(QWidget *parent, const QString &objectName, const QString &title);
// A thin horizontal line between a toolbar and a body.
QFrame *grantsDivider(QWidget *parent);
// The toolbar row above a screen's body, added to `column`.
QHBoxLayout *addGrantsToolbar(QVBoxLayout *column);
// F5 on `screen` (or anything in it) runs `reload`: the desktop's pull to
// refresh, which works also where the body is not a scrolling list.
void installRefreshKey(QWidget *screen, std::function<void()> reload);

} // namespace grants_admin
