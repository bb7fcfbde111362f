/*
 * Shows a row of clickable chips for the entities a service returns, or nothing if it returns
 * none. The constructor hides the strip and starts load(), which waits for the list, stores it and
 * lets showEntities() build the row and show the strip. A click hands the chip's route to
 * m_openRoute or, if that is empty, to the router above. The widgets are built from one answer and
 * are not refreshed later.
 */
#include "halvo_ai_kavra_app/home/views/recent_entities_strip.h"

#include "halvo_base/net/url_builder.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;

MaterialIcon recentEntityIcon(const QString &entityType)
{
    // Built on the first call and shared by later ones. The keys are compared exactly, so "Goal"
    // gets the fallback icon just as an unknown type does.
    static const QHash<QString, MaterialIcon> icons{
        {u"goal"_qs, MaterialIcon("flag")},          {u"capability"_qs, MaterialIcon("psychology")},
        {u"initiative"_qs, MaterialIcon("rocket_launch")}, {u"artifact"_qs, MaterialIcon("inventory_2")},
        {u"feature"_qs, MaterialIcon("account_tree")}, {u"requirement"_qs, MaterialIcon("check_circle_outline")},
        {u"concept"_qs, MaterialIcon("lightbulb")},  {u"plan"_qs, MaterialIcon("map")},
        {u"work-item"_qs, MaterialIcon("task_alt")}, {u"iteration"_qs, MaterialIcon("timelapse")},
        {u"relationship"_qs, MaterialIcon("link")},
    };
    return icons.value(entityType, MaterialIcon("label_outline"));
}

QString recentEntityRoute(const RecentEntity &entity)
{
    // Each part is encoded on its own and the slashes are put between them afterwards, so they
    // stay separators. Type "goal", tenant "acme" and slug "growth" give
    // /strategy-studio/goal/acme/growth.
    return u"/strategy-studio/"_qs + halvo_base::encodePathSegment(entity.entityType) + u'/'
        + halvo_base::encodePathSegment(entity.tenant) + u'/' + halvo_base::encodePathSegment(entity.slug);
}

namespace {

// Paints one entity as a card with icon, title and a small line of type and tenant. It declares no
// signals of its own, so the clicked() of its base class is enough and Q_OBJECT is not needed.
class RecentEntityChip final : public QAbstractButton
{
public:
    RecentEntityChip(RecentEntity entity, QWidget *parent)
        : QAbstractButton(parent)
        , m_entity(std::move(entity))
    {
        setObjectName(u"recentEntity:"_qs + m_entity.key());
        setAccessibleName(m_entity.title);
        setCursor(Qt::PointingHandCursor);
        // The height of 62 and the row's margins of 4 above and below add up to the 70 that
        // showEntities() fixes for the scroll area; change them together.
        setFixedSize(180, 62);
        setToolTip(halvo_pluggable_ui::plainToolTip(m_entity.title));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &scheme = halvo_pluggable_ui::shellScheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(scheme.outlineVariant, 1));
        painter.setBrush(underMouse() ? scheme.surfaceContainer : scheme.surfaceContainerLow);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // Centred in the height: (62 - 32) / 2 = 15 from the top.
        const QRectF box(10, (height() - 32) / 2.0, 32, 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(homeTint(scheme.primary, 0.12));
        painter.drawRoundedRect(box, 8, 8);
        painter.setPen(scheme.primary);
        painter.setFont(halvo_pluggable_ui::materialIconFont(18));
        painter.drawText(box, Qt::AlignCenter, halvo_pluggable_ui::materialIconText(recentEntityIcon(m_entity.entityType)));
        const int left = int(box.right()) + 10;
        // The box ends at 42, so the text starts at 52 and has 180 - 52 - 10 = 118 to itself; both
        // lines are elided to that.
        const int textWidth = width() - left - 10;
        QFont title = font();
        title.setWeight(QFont::Medium);
        painter.setFont(title);
        painter.setPen(scheme.onSurface);
        const QFontMetrics titleMetrics(title);
        painter.drawText(QRect(left, 12, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         halvo_pluggable_ui::elideLine(m_entity.title, titleMetrics, textWidth));
        QFont small = font();
        small.setPointSize(10);
        painter.setFont(small);
        painter.setPen(scheme.outline);
        const QFontMetrics smallMetrics(small);
        // Placed by the height of the title's font, 2 pixels below the title, so a larger font
        // moves this line down instead of overlapping it.
        painter.drawText(QRect(left, 14 + titleMetrics.height(), textWidth, smallMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         halvo_pluggable_ui::elideLine(m_entity.entityType + u" · "_qs + m_entity.tenant, smallMetrics, textWidth));
    }

private:
    RecentEntity m_entity;
};

} // namespace

RecentEntitiesStrip::RecentEntitiesStrip(RecentEntitiesService &service, RouteOpener openRoute, QWidget *parent)
    : QWidget(parent)
    , m_openRoute(std::move(openRoute))
{
    setObjectName(u"recentEntitiesStrip"_qs);
    // Must come before load(), which runs at once up to its first wait: an answer that is already
    // there would show the strip, and hiding it afterwards would undo that.
    hide();
    load(service);
}

QCoro::Task<void> RecentEntitiesStrip::load(RecentEntitiesService &service)
{
    // The strip may be destroyed during the wait. The guarded pointer is tested before a member is
    // touched again.
    QPointer self(this);
    auto entities = co_await service.getAll();
    if (!self)
        co_return;
    m_entities = std::move(entities);
    showEntities();
    // Also sent for an empty list, when the strip stays hidden.
    emit loaded();
}

void RecentEntitiesStrip::showEntities()
{
    if (m_entities.isEmpty())
        return;
    // A widget takes one layout, so this function may build the strip just once; load() calls it a
    // single time.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(4);
    column->addWidget(homeGroupHeading(u"Zuletzt bearbeitet"_qs, this));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(70);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *row = new QWidget;
    auto *chips = new QHBoxLayout(row);
    chips->setContentsMargins(0, 4, 0, 4);
    chips->setSpacing(8);
    for (const RecentEntity &entity : m_entities) {
        auto *chip = new RecentEntityChip(entity, row);
        // The route is worked out now and kept by value, so the handler needs no reference to the
        // entity.
        connect(chip, &QAbstractButton::clicked, this, [this, route = recentEntityRoute(entity)] {
            if (m_openRoute)
                m_openRoute(route);
            else
                pushRouteFrom(this, route);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    // The scroll area takes ownership of the row, which was made without a parent.
    scroll->setWidget(row);
    // Lets the row grow to the full width, where the stretch at its end keeps the chips on the
    // left; a row that is too long scrolls sideways.
    scroll->setWidgetResizable(true);
    column->addWidget(scroll);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
    // Needed because of the hide() in the constructor: a widget hidden explicitly does not appear
    // along with its parent.
    show();
}

} // namespace halvo_ai_kavra_app
