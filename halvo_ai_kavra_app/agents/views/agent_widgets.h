#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/core/poll.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace halvo_ai_kavra_app {

// A plain, wrapping text in a colour of its own.
QLabel *tintedLabel(const QString &text, const QColor &color, QWidget *parent);
// A Material icon drawn as a label of `size` pixels.
QLabel *iconLabel(halvo_pluggable_ui::MaterialIcon icon, const QColor &color, int size, QWidget *parent);
// A frameless scroll area whose content is a column with the given margins
// (all sides `margin`, apart from `top`) and spacing.
std::pair<QScrollArea *, QVBoxLayout *> scrollingColumn(QWidget *parent, const QString &objectName, int margin,
                                                        int top, int spacing);

// The header controls that the application hands to the screens that draw
// their own bar (quick actions and account button): new widgets for `parent`.
using HeaderActions = std::function<QList<QWidget *>(QWidget *parent)>;

// The bar of a screen that the shell shows without its own: the title, a
// refresh button ("Aktualisieren") named `refreshName`, the header actions
// and a 4-point gap.
QFrame *screenHeaderBar(QWidget *parent, const QString &title, const QString &refreshName,
                        std::function<void()> onRefresh, const HeaderActions &actions);

// A plain text of `pixelSize` pixels in `color`.
QLabel *sizedLabel(const QString &text, int pixelSize, const QColor &color, QWidget *parent);
// Gives `label` the font size and colour of a `sizedLabel`.
QLabel *sizeLabel(QLabel *label, int pixelSize, const QColor &color);

// The line under a list whose latest load failed while the list of an
// earlier one stays: an error icon, `text` (staleListText) and "Nochmal",
// which calls `onRetry`. Hidden until a failure is set. It stands under
// the list, so that the rows stay where they are when it shows.
QWidget *staleListNotice(QWidget *parent, QLabel *&text, std::function<void()> onRetry);
QString staleListText(const QString &failure);

// The panel of a first load that failed: an error icon, the title, the
// failure's text (selectable) and "Nochmal", which calls `onRetry`.
QWidget *loadErrorPanel(QWidget *parent, const QString &objectName, const QString &title, const QString &details,
                        const QString &retryName, std::function<void()> onRetry);

// A scrolling column (see scrollingColumn) that a pull past its top, or F5,
// refreshes through `onRefresh`.
std::pair<QScrollArea *, QVBoxLayout *> pullableColumn(QWidget *parent, const QString &objectName,
                                                       std::function<void()> onRefresh);

// A screen that shows a list the coordinator keeps: its own bar (title,
// refresh button, header actions), a body rebuilt from the screen's state,
// F5, and the kit's poll every `interval` while the screen is shown. A manual
// load always starts; the load started last wins.
class CoordinatorListScreen : public QWidget
{
    Q_OBJECT
public:
    ~CoordinatorListScreen() override;

    // Loads at once (the refresh button, a pull, F5, "Nochmal").
    void refresh();
    // The poll's load: skipped while one runs.
    void tick();
    int loadsRunning() const { return m_poll.isRunning() ? 1 : 0; }
    halvo_pluggable_ui::Poll &poll() { return m_poll; }

signals:
    // After every redraw of the body.
    void shown();

protected:
    CoordinatorListScreen(const QString &objectName, const QString &title, const QString &refreshName,
                          const HeaderActions &headerActions, std::chrono::milliseconds interval, QWidget *parent);
    // Shows the first body, loads and starts the poll; the last step of a
    // subclass's constructor.
    void start();
    // One load; it applies its answer only while `load` is current.
    virtual QCoro::Task<void> load(const halvo_pluggable_ui::LoadTicket &load) = 0;
    // The body for the current state, under `parent`.
    virtual QWidget *buildBody(QWidget *parent) = 0;
    // Replaces the body, keeping the place of the list named `listName`.
    void rebuild();
    void setListName(const QString &name) { m_listName = name; }
    // The words of the latest load where it failed while the list of an
    // earlier one stays shown: said over the list, which may be out of date.
    virtual std::optional<QString> refreshFailure() const { return std::nullopt; }
    // Says it (or that there is none) without a new body; rebuild() does too.
    void showRefreshFailure();

private:
    halvo_pluggable_ui::Poll m_poll;
    QWidget *m_stale = nullptr;
    QLabel *m_staleText = nullptr;
    QString m_listName;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};

// A small rounded label: a 12-pixel icon and an 11-pixel text in `color`, on
// the colour at 10 % with a border at 40 %.
QFrame *tintChip(halvo_pluggable_ui::MaterialIcon icon, const QString &text, const QColor &color, QWidget *parent);

} // namespace halvo_ai_kavra_app
