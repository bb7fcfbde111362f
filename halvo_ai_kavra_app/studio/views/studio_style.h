#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QColor>
#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLayout;
class QVBoxLayout;

namespace kavra_admin {
class KavraApiClient;
}
namespace platform {
class Clipboard;
class FileDialogs;
class Share;
} // namespace platform
namespace halvo_pluggable_ui {
class ChatNotifier;
class DiagramRenderer;
class PageBar;
} // namespace halvo_pluggable_ui

namespace halvo_ai_kavra_app {
class RecentEntitiesService;
}

namespace halvo_ai_kavra_app::studio {

// Asks the coordinator for a form schema by name; nothing when it has none
// or the request failed.
using FormSchemaFetcher = std::function<QCoro::Task<std::optional<halvo_base::Json>>(QString machine, QString slug)>;

// What every studio page is handed by the page that opened it, unchanged.
struct StudioServices
{
    std::shared_ptr<const kavra_admin::KavraApiClient> client;
    QString machine = QStringLiteral("talvik");
    // The chat panel's conversation, which the tenant pages bind; none in
    // a shell without chat.
    std::shared_ptr<halvo_pluggable_ui::ChatNotifier> chat;
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::Share> share;
    std::shared_ptr<platform::FileDialogs> fileDialogs;
    // The roll-ups' diagrams; none shows a diagram's failure.
    halvo_pluggable_ui::DiagramRenderer *diagrams = nullptr;
    FormSchemaFetcher fetchFormSchema;
    // Where visits are recorded; none records nothing.
    RecentEntitiesService *recent = nullptr;
};

// The tenant a page below the picker belongs to.
struct StudioTenantRef
{
    QString tenant;
    QString tenantName;
    QColor tenantColor;
};

// `color` at `alpha` (0..1).
QColor studioTint(const QColor &color, qreal alpha);
// The fixed-width face of slugs and keys ("Menlo" where it exists, else
// the system's fixed font), at `pointSize`.
QFont studioMonoFont(qreal pointSize);
// The upper-case header of a section: small, semibold, letter spacing.
QLabel *studioSectionHeader(const QString &text, QWidget *parent, qreal spacing = 1.0);
// A label in the small body style and a colour.
QLabel *studioSmallLabel(const QString &text, const QColor &color, QWidget *parent);
// The same style on at most `lines` lines, cut with "…" (the kit's
// ElidedLabel: as tall as its lines are drawn, in a fallback font too).
halvo_pluggable_ui::ElidedLabel *studioSmallLines(const QString &text, int lines, const QColor &color,
                                                   QWidget *parent);
// An icon glyph in a colour.
QLabel *studioIcon(halvo_pluggable_ui::MaterialIcon icon, const QColor &color, int size, QWidget *parent);
// A rounded label with text on a tinted fill.
QLabel *studioChip(const QString &text, const QColor &textColor, const QColor &fill, int radius, QWidget *parent,
                   bool bold = true);
// A one-line label that cuts its text with "…" to the width it gets.
class StudioElidedLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit StudioElidedLabel(const QString &text = {}, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    QString m_full;
};

// Deletes every item of `layout` and retires the widgets they hold.
void clearStudioLayout(QLayout *layout);

// A tappable area around a layout of its own: a rounded hover fill, or a
// whole card (fill and border) that darkens under the mouse.
class StudioTapArea : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { hover, card };
    StudioTapArea(QWidget *parent, Look look, int radius, QColor hover);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Lets clicks on the children reach the area.
    void passClicksThrough();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    int m_radius;
    QColor m_hover;
};

// A divider one pixel high in the outline-variant colour.
QFrame *studioDivider(QWidget *parent);

// A card: a rounded frame in the surface-container colour with a column.
QFrame *studioCard(QWidget *parent, QVBoxLayout *&column, const QColor &fill, int padding = 14);
// A centred spinner.
QWidget *studioSpinner(QWidget *parent);
// The inline error view of a failed load (logged once under its own code),
// with "Erneut versuchen" when `retry` is given.
QWidget *studioInlineError(const QString &message, const halvo_log::CaughtError &error, const QString &tag,
                           halvo_base::Json extra, std::function<void()> retry,
                           std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent);

// Makes `page` a studio page with a bar (back arrow, title, actions) over a
// column; back pops the page from its navigator, or, on a page that a
// route opened, the route.
halvo_pluggable_ui::PageBar *setUpStudioPage(QWidget *page, const QString &title);
void closeStudioPage(QWidget *page);
// Pushes `page` on the studio navigator that holds `from`.
void pushStudioPage(QWidget *from, QWidget *page);

// A card whose header (leading widget, title, subtitle) opens and closes
// its body.
class StudioExpandable final : public QFrame
{
    Q_OBJECT
public:
    StudioExpandable(QWidget *leading, const QString &title, const QString &subtitle, bool expanded,
                     QWidget *parent = nullptr, const QFont *titleFont = nullptr, const QFont *subtitleFont = nullptr);
    QVBoxLayout *body() const { return m_bodyColumn; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QAbstractButton *header() const { return m_header; }

private:
    QAbstractButton *m_header = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    QLabel *m_chevron = nullptr;
};

} // namespace halvo_ai_kavra_app::studio
