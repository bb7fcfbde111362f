/*
 * Shows the gateway's request log and daily summary under a shared filter bar. A control's handler
 * stores its value in a member and calls filtersChanged(), which replaces the provider watch by
 * one for the new filter; the watch's callback then redraws the page from the watch's state. The
 * log follows all the filters, the summary only service and agent. A refresh, by button, retry or
 * timer, invalidates the provider's entry for the filter being watched and leaves the redraw to
 * that same watch. Rows, counters and cards are made anew from the loaded records in a redraw, not
 * updated in place.
 */
#include "gateway_admin/views/usage_screen.h"

#include "gateway_admin/models/gateway_formats.h"
#include "gateway_admin/views/gateway_view_helpers.h"
#include "halvo_base/text/count_text.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/page_poll.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace gateway_admin {

using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::cssColor;
using halvo_pluggable_ui::LoadStateView;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::RowList;

// A bound belongs to the slower band: 199 ms is green, 200 and 999 are orange, 1000 is red.
QColor latencyColor(qint64 ms)
{
    if (ms < 200)
        return GatewayColors::green();
    return ms < 1000 ? GatewayColors::orange() : GatewayColors::red();
}

// Takes the first bound the status lies under: 204 is green, 304 orange, 404 red and 503 the
// darker red at the end. A missing status is grey, which keeps it apart from a success.
QColor usageStatusColor(std::optional<qint64> status)
{
    if (!status)
        return GatewayColors::grey();
    if (*status < 300)
        return GatewayColors::green();
    if (*status < 400)
        return GatewayColors::orange();
    if (*status < 500)
        return GatewayColors::red();
    return QColor::fromRgba(0xFFB71C1C);
}

// The comparison is exact and case-sensitive, so HEAD and a lower-case "get" are both grey.
QColor methodColor(const QString &method)
{
    if (method == u"GET")
        return GatewayColors::blue();
    if (method == u"POST")
        return GatewayColors::green();
    if (method == u"PUT")
        return GatewayColors::orange();
    if (method == u"PATCH")
        return QColor(0x5E, 0x35, 0xB1);
    if (method == u"DELETE")
        return GatewayColors::red();
    return GatewayColors::grey();
}

namespace {

// The style hint lets Qt choose another fixed-width font where no family named "monospace" is
// installed.
QFont usageMono(int pixelSize = 12)
{
    QFont font(u"monospace"_qs);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

// The width is fixed by the caller, so that the fields after a badge line up from row to row:
// "GET" and "DELETE" take the same room.
QLabel *usageBadge(const QString &text, const QColor &color, int width, QWidget *parent)
{
    auto *badge = new QLabel(text, parent);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedWidth(width);
    QColor tint = color;
    tint.setAlphaF(0.15);
    badge->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 4px; padding: 1px 2px;"
                         " font-size: 11px; font-weight: 600; }"_qs.arg(cssColor(color), cssColor(tint)));
    return badge;
}

// Falls back to the id only when there is no name at all; a name that is present but empty is
// returned as it is.
QString sideLabel(const std::optional<QString> &name, const QString &id)
{
    return name.value_or(id);
}

// A labelled value of the detail panel.
void usageField(QVBoxLayout *column, const QString &label, const QString &value, QWidget *parent,
                const QColor &color = {}, bool bold = false)
{
    column->addWidget(gatewayText(label, parent, 11, bubbleScheme().onSurfaceVariant));
    // Callers hand in an empty string for a missing value, and the dash is put in here for all of
    // them.
    QLabel *text = gatewayText(value.isEmpty() ? u"-"_qs : value, parent, 12, color);
    QFont font = usageMono(12);
    if (bold)
        font.setWeight(QFont::Bold);
    text->setFont(font);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The caption goes along as a property, since the value labels get no object name to tell them
    // apart.
    text->setProperty("field", label);
    column->addWidget(text);
}

// A missing text and an empty one become the same here, and both end as the dash of usageField().
QString optionalText(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// Only a missing size becomes the empty string that usageField() shows as a dash; a size of 0
// still goes through formatBytes().
QString optionalBytes(const std::optional<qint64> &value)
{
    return value ? formatBytes(*value) : QString();
}

// One request of the log: a line that expands into its detail panel.
class UsageLogRow final : public QFrame
{
public:
    // Builds the one-line form: a coloured edge, then a column whose first line holds time,
    // method, status, texts, latency and arrow, with the closed detail panel under it.
    // resizeEvent() later moves only m_texts between that line and the column, which is why the
    // line, the column and the texts are kept as members.
    UsageLogRow(const UsageEntry &entry, QWidget *parent)
        : QFrame(parent)
    {
        setObjectName(u"usageLogRow"_qs);
        setCursor(Qt::PointingHandCursor);
        const QColor edge = isUsageError(entry) ? GatewayColors::red() : GatewayColors::green();
        auto *outer = new QHBoxLayout(this);
        outer->setContentsMargins(0, 1, 0, 1);
        outer->setSpacing(0);
        auto *edgeBar = new QWidget(this);
        edgeBar->setObjectName(u"logEdge"_qs);
        edgeBar->setFixedWidth(3);
        // A plain QWidget fills itself with its palette's Window colour only when this is set;
        // without it the edge would stay unpainted.
        edgeBar->setAutoFillBackground(true);
        QPalette edgePalette = edgeBar->palette();
        edgePalette.setColor(QPalette::Window, edge);
        edgeBar->setPalette(edgePalette);
        outer->addWidget(edgeBar);
        auto *column = new QVBoxLayout;
        outer->addLayout(column, 1);
        column->setContentsMargins(8, 4, 8, 4);
        column->setSpacing(4);
        auto *line = new QHBoxLayout;
        line->setSpacing(kSpacing);
        // Shown in local time and without the year: five past two in the afternoon of 9 March
        // reads "03/09 14:05:00".
        QLabel *time = gatewayText(entry.createdAt.toDateTime().toLocalTime().toString(u"MM/dd HH:mm:ss"_qs), this);
        time->setObjectName(u"logTime"_qs);
        time->setFont(usageMono(12));
        line->addWidget(time);
        line->addWidget(usageBadge(entry.method, methodColor(entry.method), 56, this));
        // An entry without a status code shows "---" in grey, at the same width as a real code.
        QLabel *status = usageBadge(entry.statusCode ? QString::number(*entry.statusCode) : u"---"_qs,
                                    usageStatusColor(entry.statusCode), 40, this);
        status->setObjectName(u"logStatus"_qs);
        line->addWidget(status);
        // Path, service and agent: beside the fixed fields where they show
        // whole there, else on a line of their own, cut with "…" to its
        // width.
        m_texts = new QWidget(this);
        auto *texts = new QHBoxLayout(m_texts);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(kSpacing);
        const auto elided = [this](const QString &text, bool mono) {
            auto *label = new halvo_pluggable_ui::ElidedLabel(text, m_texts);
            QFont font = mono ? usageMono(12) : label->font();
            // Set for both fonts, so that the monospace path and the two names beside it are
            // equally large.
            font.setPixelSize(12);
            label->setFont(font);
            return label;
        };
        // No stretch: a layout hands a stretched item less than its whole
        // text while the others get more than theirs.
        texts->addWidget(elided(entry.path, true));
        texts->addWidget(elided(sideLabel(entry.serviceName, entry.serviceId), false));
        texts->addWidget(elided(sideLabel(entry.agentName, entry.agentId), false));
        m_line = line;
        m_column = column;
        line->addWidget(m_texts, 1);
        // The row asks for the least of its two-line form, so that its column
        // can make it narrow enough to take that form; below the width at
        // which the texts show whole on one line it takes it. Both are
        // measured in the one-line form, again once the row is polished (its
        // fonts and style final).
        outer->setSizeConstraint(QLayout::SetNoConstraint);
        measure();
        QLabel *latency = gatewayText(entry.latencyMs ? formatLatency(*entry.latencyMs) : u"-"_qs, this, 12,
                                      entry.latencyMs ? latencyColor(*entry.latencyMs) : QColor());
        latency->setObjectName(u"logLatency"_qs);
        // A fixed width with right alignment lets latencies of different lengths end at the same
        // edge in the rows.
        latency->setFixedWidth(70);
        latency->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(latency);
        m_arrow = gatewayIcon(MaterialIcon("expand_more"), QColor(), 18, this);
        line->addWidget(m_arrow);
        column->addLayout(line);
        // The panel is built together with the row, so toggling only changes its visibility. The
        // explicit hide() matters: showing a parent in Qt also shows the children that were not
        // hidden by hand.
        m_detail = makeDetail(entry);
        m_detail->hide();
        column->addWidget(m_detail);
    }

    // Only the width is replaced. The height still comes from the layout, so it grows with the
    // second line and with the open panel.
    QSize minimumSizeHint() const override
    {
        return {m_twoLineWidth, QFrame::minimumSizeHint().height()};
    }

    // isVisible() takes the ancestors into account, so this is false even for an open panel while
    // the row itself is not shown, for example behind the other tab.
    bool expanded() const { return m_detail->isVisible(); }
    void toggle()
    {
        m_detail->setVisible(!m_detail->isVisible());
        // Read after the visibility has changed: an open panel gets the "expand_less" arrow, a
        // closed one "expand_more".
        m_arrow->setPixmap(halvo_pluggable_ui::materialQIcon(m_detail->isVisible() ? MaterialIcon("expand_less")
                                                                                   : MaterialIcon("expand_more"),
                                                             QColor(), 18)
                               .pixmap(18, 18));
    }

protected:
    // Chooses between the two forms by the new width. With a one-line width of 500, a row of 499
    // px puts the texts on their own line and one of 500 px keeps them on the first. Only a change
    // of form touches the layouts, so resizing within one form does not ask the parent for a new
    // geometry again and again.
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        // Qt holds back the resize event of a widget that is not shown yet and polishes the widget
        // before delivering it, so fonts and style are settled by the first one. The test of
        // m_twoLines is needed because measure() takes m_texts to be part of the line.
        if (!m_measuredPolished && !m_twoLines) {
            m_measuredPolished = true;
            measure();
            updateGeometry();
        }
        const bool twoLines = event->size().width() < m_oneLineWidth;
        if (twoLines == m_twoLines)
            return;
        m_twoLines = twoLines;
        if (twoLines) {
            m_line->removeWidget(m_texts);
            // Index 1 lies between the first line at 0 and the detail panel, so the texts stay
            // above an open panel.
            m_column->insertWidget(1, m_texts);
        } else {
            m_column->removeWidget(m_texts);
            // Back behind the three fixed fields. The stretch has to be given again, because
            // removeWidget() dropped it together with the layout item.
            m_line->insertWidget(kTextsAt, m_texts, 1);
        }
        updateGeometry();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A left click toggles the row unless it falls inside the open panel, where the user may
        // be selecting text. The panel is a direct child of the row, so its geometry and the
        // event's position share one coordinate system. A closed panel is not asked for its
        // geometry, which can be left over from when it was open.
        if (event->button() == Qt::LeftButton
            && (m_detail->isHidden() || !m_detail->geometry().contains(event->position().toPoint())))
            toggle();
        QFrame::mouseReleaseEvent(event);
    }

private:
    // Derives both widths from the one-line form, so it may run only while m_texts is in m_line.
    // The one-line width swaps the least width of the texts for their full one: with a least row
    // width of 300 and texts of at least 60 and 260 in full, it is 300 - 60 + 260 = 500.
    void measure()
    {
        // Otherwise the layout could answer from sizes it cached under the former fonts.
        layout()->invalidate();
        const int texts = m_texts->minimumSizeHint().width();
        const int least = layout()->totalMinimumSize().width();
        m_oneLineWidth = least - texts + m_texts->sizeHint().width();
        // The wider of the two lines decides. The first line loses the texts and the gap beside
        // them: 300 - 60 - 8 = 232. The second has the texts plus what surrounds a line, that is,
        // edge and margins: with a line minimum of 281 this is 300 - 281 + 60 = 79. The row then
        // asks for 232.
        m_twoLineWidth = std::max(least - texts - kSpacing, least - m_line->minimumSize().width() + texts);
    }

    // Fills the panel from top to bottom with the error box, if the entry has an error, the
    // columns of fields and the time of logging. The panel is a child of the row and is returned
    // without being hidden; the constructor does that.
    QWidget *makeDetail(const UsageEntry &entry)
    {
        const auto &scheme = bubbleScheme();
        auto *panel = new QFrame(this);
        panel->setObjectName(u"usageDetail"_qs);
        // The selector names the panel itself, which keeps background and rounding from spreading
        // to the frames and labels inside it.
        panel->setStyleSheet(u"QFrame#usageDetail { background: %1; border-radius: 6px; }"_qs.arg(
            cssColor(scheme.surfaceContainerLow)));
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(12, 10, 12, 10);
        if (entry.error) {
            auto *box = new QFrame(panel);
            box->setObjectName(u"usageError"_qs);
            QColor fill = GatewayColors::red();
            fill.setAlphaF(0.10);
            QColor border = GatewayColors::red();
            border.setAlphaF(0.30);
            box->setStyleSheet(u"QFrame#usageError { background: %1; border: 1px solid %2; border-radius: 6px; }"_qs.arg(
                cssColor(fill), cssColor(border)));
            auto *row = new QHBoxLayout(box);
            row->addWidget(gatewayIcon(MaterialIcon("error"), GatewayColors::red(), 18, box));
            QLabel *text = gatewayText(*entry.error, box, 12, GatewayColors::red());
            text->setFont(usageMono(12));
            text->setWordWrap(true);
            row->addWidget(text, 1);
            column->addWidget(box);
        }
        auto *columns = new QHBoxLayout;
        columns->setSpacing(24);
        // Starts a column with a bold heading and returns its layout for the fields that follow.
        // The same stretch for each column shares the panel's width evenly.
        const auto section = [&](const QString &heading) {
            auto *part = new QVBoxLayout;
            part->setSpacing(2);
            QLabel *title = gatewayText(heading, panel, 12);
            QFont bold = title->font();
            bold.setWeight(QFont::Bold);
            title->setFont(bold);
            part->addWidget(title);
            columns->addLayout(part, 1);
            return part;
        };
        QVBoxLayout *request = section(u"REQUEST"_qs);
        usageField(request, u"Upstream URL"_qs, optionalText(entry.upstreamUrl), panel);
        usageField(request, u"Content-Type"_qs, optionalText(entry.requestContentType), panel);
        usageField(request, u"Size"_qs, optionalBytes(entry.requestSizeBytes), panel);
        usageField(request, u"User-Agent"_qs, optionalText(entry.userAgent), panel);
        // Takes up the spare height, so that a section with fewer fields than its neighbours keeps
        // them together at the top.
        request->addStretch(1);
        QVBoxLayout *response = section(u"RESPONSE"_qs);
        // Without a status the text is empty and turns into a dash, in the grey that
        // usageStatusColor() gives for a missing code.
        usageField(response, u"Status"_qs, entry.statusCode ? QString::number(*entry.statusCode) : QString(), panel,
                   usageStatusColor(entry.statusCode), true);
        usageField(response, u"Content-Type"_qs, optionalText(entry.responseContentType), panel);
        usageField(response, u"Size"_qs, optionalBytes(entry.responseSizeBytes), panel);
        usageField(response, u"Latency"_qs, entry.latencyMs ? formatLatency(*entry.latencyMs) : QString(), panel,
                   entry.latencyMs ? latencyColor(*entry.latencyMs) : QColor());
        response->addStretch(1);
        QVBoxLayout *ids = section(u"IDENTIFIERS"_qs);
        usageField(ids, u"Request ID"_qs, optionalText(entry.requestId), panel);
        usageField(ids, u"Grant ID"_qs, optionalText(entry.grantId), panel);
        // Name and id are both shown, since the name alone may not identify the record. With no
        // name the id stands twice, as in "a1 (a1)".
        usageField(ids, u"Agent"_qs, sideLabel(entry.agentName, entry.agentId) + u" ("_qs + entry.agentId + u')', panel);
        usageField(ids, u"Service"_qs, sideLabel(entry.serviceName, entry.serviceId) + u" ("_qs + entry.serviceId + u')',
                   panel);
        // The units belong to the cost block: an entry without a cost amount shows neither the
        // heading nor its unit counts.
        if (entry.costAmount) {
            QLabel *cost = gatewayText(u"COST"_qs, panel, 12);
            cost->setObjectName(u"costHeading"_qs);
            QFont bold = cost->font();
            bold.setWeight(QFont::Bold);
            cost->setFont(bold);
            ids->addSpacing(6);
            ids->addWidget(cost);
            // Six decimals keep the small cost of a single request readable: 0.00042 becomes
            // "$0.000420". The total in makeStats() uses four.
            usageField(ids, u"Cost"_qs, u"$"_qs + QString::number(*entry.costAmount, 'f', 6), panel, QColor(), true);
            if (entry.inputUnits)
                usageField(ids, u"Input Units"_qs, QString::number(*entry.inputUnits), panel);
            if (entry.outputUnits)
                usageField(ids, u"Output Units"_qs, QString::number(*entry.outputUnits), panel);
        }
        ids->addStretch(1);
        column->addLayout(columns);
        column->addWidget(gatewayText(u"Logged at "_qs + halvo_base::formatLocalIso(entry.createdAt.toDateTime().toLocalTime()),
                                      panel, 11, scheme.onSurfaceVariant));
        return panel;
    }

    static constexpr int kSpacing = 8;
    // Time, method and status stand before the texts on the first line.
    static constexpr int kTextsAt = 3;
    QWidget *m_detail = nullptr;
    QLabel *m_arrow = nullptr;
    QWidget *m_texts = nullptr;
    // The first line and the column around it, between which resizeEvent() moves m_texts.
    QHBoxLayout *m_line = nullptr;
    QVBoxLayout *m_column = nullptr;
    // Tells which layout holds m_texts now: m_column when true, m_line when false. It has to
    // change together with the move.
    bool m_twoLines = false;
    // From this width on, the texts stand on the first line.
    int m_oneLineWidth = 0;
    // The least width the row asks for in either form, reported by minimumSizeHint().
    int m_twoLineWidth = 0;
    // Set at the first resize; from then on the two widths are not measured again.
    bool m_measuredPolished = false;
};

// Adds a muted second line under a load state's empty text.
void addEmptyHint(LoadStateView *state, const QString &hint)
{
    // The label is found by its object name. Without such a label, or when its parent has no box
    // layout, no hint is added and the view is left as it is.
    auto *emptyLabel = state->findChild<QLabel *>(u"emptyText"_qs);
    if (!emptyLabel || !emptyLabel->parentWidget())
        return;
    if (auto *column = qobject_cast<QBoxLayout *>(emptyLabel->parentWidget()->layout())) {
        QLabel *line = gatewayText(hint, emptyLabel->parentWidget(), 13, bubbleScheme().onSurfaceVariant);
        line->setAlignment(Qt::AlignCenter);
        // Placed by the index of the text, so the hint follows it directly whatever else the
        // column holds.
        column->insertWidget(column->indexOf(emptyLabel) + 1, line);
    }
}

// Makes the pages of one choice in an order that redrawChoices() relies on by number: 0 is the
// busy bar, 1 the combo box, 2 the error text. Holder and box also come back through the
// references, so the caller's members point at them; the return value is the same holder, ready to
// be added to a layout. Until the first redraw, page 0 is shown.
QWidget *choiceHolder(QStackedWidget *&holder, QComboBox *&box, const QString &name, const QString &errorText,
                      QWidget *parent)
{
    holder = new QStackedWidget(parent);
    holder->setObjectName(name + u"Holder"_qs);
    auto *bar = new QProgressBar(holder);
    // A range from 0 to 0 makes Qt show a moving busy bar instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    auto *barHolder = new QWidget(holder);
    auto *barColumn = new QVBoxLayout(barHolder);
    // The stretches above and below keep the thin bar in the middle of a page as high as the combo
    // box.
    barColumn->addStretch(1);
    barColumn->addWidget(bar);
    barColumn->addStretch(1);
    holder->addWidget(barHolder);
    box = new halvo_pluggable_ui::FittingComboBox(holder);
    box->setObjectName(name);
    holder->addWidget(box);
    QLabel *error = gatewayText(errorText, holder, 12, GatewayColors::red());
    error->setObjectName(name + u"Error"_qs);
    holder->addWidget(error);
    holder->setMinimumWidth(180);
    // All pages share the height of the combo box, so the filter bar does not jump when loading
    // ends or fails.
    holder->setFixedHeight(box->sizeHint().height());
    return holder;
}

} // namespace

// Makes the widgets first, then connects the controls, and starts the watches last, because the
// redraw functions write into the widgets made before. A new control should keep this order:
// filled before its signal is connected, and connected before the first redraw.
UsageScreen::UsageScreen(std::shared_ptr<GatewayProviders> providers, QWidget *parent)
    : QWidget(parent)
    , m_providers(std::move(providers))
    , m_autoRefreshPoll(kRefreshInterval, [this](const halvo_pluggable_ui::LoadTicket &ticket) { return tick(ticket); }, this)
{
    halvo_pluggable_ui::pollWhileShown(m_autoRefreshPoll, this);
    setObjectName(u"gatewayUsageScreen"_qs);
    QVBoxLayout *column = gatewayScreenColumn(this);
    column->setSpacing(0);

    // Filter bar, first row: its groups flow onto further lines where the
    // width is short, never over each other.
    auto *filterBar = new QWidget(this);
    filterBar->setObjectName(u"usageFilterBar"_qs);
    auto *first = new halvo_pluggable_ui::FlowLayout(filterBar, 16, 6);
    first->setContentsMargins(16, 10, 12, 6);
    // Puts a caption and its control into one widget, so that the flow layout moves them to the
    // next line together. Returns the widget, which goes into the flow, and its line, which takes
    // the contents.
    const auto group = [](QWidget *parent) {
        auto *holder = new QWidget(parent);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        return std::pair{holder, line};
    };
    const auto [serviceGroup, serviceLine] = group(filterBar);
    serviceLine->addWidget(gatewayText(u"Service"_qs, serviceGroup, 13));
    serviceLine->addWidget(choiceHolder(m_serviceHolder, m_serviceBox, u"serviceFilter"_qs,
                                        u"Failed to load services."_qs, serviceGroup));
    first->addWidget(serviceGroup);
    const auto [agentGroup, agentLine] = group(filterBar);
    agentLine->addWidget(gatewayText(u"Agent"_qs, agentGroup, 13));
    agentLine->addWidget(
        choiceHolder(m_agentHolder, m_agentBox, u"agentFilter"_qs, u"Failed to load agents."_qs, agentGroup));
    first->addWidget(agentGroup);
    const auto [actionGroup, actionLine] = group(filterBar);
    actionLine->setSpacing(4);
    m_clear = new QPushButton(u"Clear all filters"_qs, actionGroup);
    m_clear->setObjectName(u"clearFilters"_qs);
    m_clear->setFlat(true);
    actionLine->addWidget(m_clear);
    // Icon and tooltip given here last only until updateToggles() at the end of the constructor
    // sets them from the state.
    m_advancedToggle = halvo_pluggable_ui::makeIconButton(u"advancedToggle"_qs, MaterialIcon("tune"),
                                                          u"Show advanced filters"_qs, QColor(), 22, actionGroup);
    actionLine->addWidget(m_advancedToggle);
    m_autoToggle = halvo_pluggable_ui::makeIconButton(u"autoRefreshToggle"_qs, MaterialIcon("sync_disabled"),
                                                      u"Auto-refresh OFF"_qs, QColor(), 22, actionGroup);
    actionLine->addWidget(m_autoToggle);
    QToolButton *refresh = halvo_pluggable_ui::makeIconButton(u"refreshNow"_qs, MaterialIcon("refresh"),
                                                              u"Refresh now"_qs, QColor(), 22, actionGroup);
    actionLine->addWidget(refresh);
    first->addWidget(actionGroup);
    column->addWidget(filterBar);

    // Second row, flowing as the first.
    m_advanced = new QWidget(this);
    m_advanced->setObjectName(u"advancedFilters"_qs);
    auto *advancedColumn = new QVBoxLayout(m_advanced);
    advancedColumn->setContentsMargins(16, 0, 12, 6);
    auto *divider = new QFrame(m_advanced);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(u"color: %1;"_qs.arg(cssColor(bubbleScheme().outlineVariant)));
    advancedColumn->addWidget(divider);
    auto *secondHolder = new QWidget(m_advanced);
    auto *second = new halvo_pluggable_ui::FlowLayout(secondHolder, 8, 6);
    second->setContentsMargins(0, 0, 0, 0);
    const auto [methodGroup, methodLine] = group(secondHolder);
    methodLine->addWidget(gatewayText(u"Method"_qs, methodGroup, 13));
    m_methodBox = new halvo_pluggable_ui::FittingComboBox(methodGroup);
    m_methodBox->setObjectName(u"methodFilter"_qs);
    // Filled before its handler is connected further down: the first item moves the index from -1
    // to 0, which would otherwise call filtersChanged() on a half-built screen. Apart from "All",
    // the item texts are themselves the values put into the filter.
    m_methodBox->addItems({u"All"_qs, u"GET"_qs, u"POST"_qs, u"PUT"_qs, u"PATCH"_qs, u"DELETE"_qs});
    m_methodBox->setFixedWidth(120);
    methodLine->addWidget(m_methodBox);
    second->addWidget(methodGroup);
    m_minField = new QLineEdit(secondHolder);
    m_minField->setObjectName(u"statusMin"_qs);
    m_minField->setPlaceholderText(u"Status >="_qs);
    m_minField->setFixedWidth(100);
    second->addWidget(m_minField);
    m_maxField = new QLineEdit(secondHolder);
    m_maxField->setObjectName(u"statusMax"_qs);
    m_maxField->setPlaceholderText(u"Status <="_qs);
    m_maxField->setFixedWidth(100);
    second->addWidget(m_maxField);
    m_pathField = new QLineEdit(secondHolder);
    m_pathField->setObjectName(u"pathSearch"_qs);
    m_pathField->setPlaceholderText(u"Path contains"_qs);
    m_pathField->addAction(halvo_pluggable_ui::materialQIcon(MaterialIcon("search"), QColor(), 18),
                           QLineEdit::LeadingPosition);
    m_pathField->setFixedWidth(200);
    // Filters: Escape clears them, and leaving the page drops nothing typed.
    for (QLineEdit *filter : {m_minField, m_maxField, m_pathField})
        halvo_pluggable_ui::markAsSearchField(filter);
    second->addWidget(m_pathField);
    m_errorsChip = new QPushButton(u"Errors only"_qs, secondHolder);
    m_errorsChip->setObjectName(u"errorsOnly"_qs);
    m_errorsChip->setCheckable(true);
    m_errorsChip->setStyleSheet(u"QPushButton { border: 1px solid %1; border-radius: 8px; padding: 4px 12px; }"
                                " QPushButton:checked { background: %2; color: %3; }"_qs.arg(
                                    cssColor(bubbleScheme().outline), cssColor(bubbleScheme().secondaryContainer),
                                    cssColor(bubbleScheme().onSecondaryContainer)));
    second->addWidget(m_errorsChip);
    advancedColumn->addWidget(secondHolder);
    // Hidden by hand, so that the row stays closed when the screen is shown, and so that
    // updateToggles() can read the state from isHidden() before then.
    m_advanced->hide();
    column->addWidget(m_advanced);

    // Tabs.
    m_tabs = gatewayTabs(u"usageTabs"_qs, {u"Request Log"_qs, u"Daily Summary"_qs}, this);
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(8, 0, 8, 0);
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    column->addLayout(tabRow);
    // The pages are added in the order of the tabs, log at 0 and summary at 1, because the tab's
    // index is used directly as the page's index.
    auto *pages = new QStackedWidget(this);
    m_logContent = new QWidget(pages);
    auto *logColumn = new QVBoxLayout(m_logContent);
    logColumn->setContentsMargins(0, 0, 0, 0);
    m_logState = new LoadStateView(m_logContent, {u"No log entries found"_qs, MaterialIcon("inbox"), {}, {}}, pages);
    m_logState->setObjectName(u"usageLogState"_qs);
    connect(m_logState, &LoadStateView::retryRequested, this, &UsageScreen::refreshNow);
    addEmptyHint(m_logState, u"Try adjusting your filters"_qs);
    pages->addWidget(m_logState);
    m_summaryList = gatewayCardList(u"usageSummaryList"_qs, pages, 8);
    m_summaryState = new LoadStateView(m_summaryList, {u"No summary data"_qs, MaterialIcon("inbox"), {}, {}}, pages);
    m_summaryState->setObjectName(u"usageSummaryState"_qs);
    // The filter has to be built as in watchSummary(), from service and agent alone; a different
    // one would invalidate another entry than the one being watched.
    connect(m_summaryState, &LoadStateView::retryRequested, this, [this] {
        UsageFilter filter;
        filter.serviceId = m_service;
        filter.agentId = m_agent;
        m_providers->usageSummaryProvider.invalidate(filter);
    });
    pages->addWidget(m_summaryState);
    column->addWidget(pages, 1);
    connect(m_tabs, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);

    // Controls.
    connect(m_serviceBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant id = m_serviceBox->itemData(index);
        // Index 0 is the "All services" item, added without an id, and a box without items reports
        // -1. Both mean no filter.
        m_service = index > 0 && id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
        filtersChanged(true);
    });
    connect(m_agentBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant id = m_agentBox->itemData(index);
        m_agent = index > 0 && id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
        // Service and agent also select the summary, hence true here; the controls below pass
        // false, as they narrow only the log.
        filtersChanged(true);
    });
    connect(m_methodBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_method = index > 0 ? std::optional<QString>(m_methodBox->itemText(index)) : std::nullopt;
        filtersChanged(false);
    });
    // Reads a typed status bound: " 404 " gives 404, while an empty text, "4xx" or a number beyond
    // 64 bits gives no bound. It is applied at each keystroke, so "40" already filters before the
    // last digit is typed.
    const auto bound = [](const QString &text) -> std::optional<qint64> {
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    };
    connect(m_minField, &QLineEdit::textChanged, this, [this, bound](const QString &text) {
        m_statusMin = bound(text);
        filtersChanged(false);
    });
    connect(m_maxField, &QLineEdit::textChanged, this, [this, bound](const QString &text) {
        m_statusMax = bound(text);
        filtersChanged(false);
    });
    connect(m_pathField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_pathSearch = text;
        filtersChanged(false);
    });
    connect(m_errorsChip, &QPushButton::toggled, this, [this](bool on) {
        m_errorsOnly = on;
        filtersChanged(false);
    });
    connect(m_advancedToggle, &QToolButton::clicked, this, [this] {
        m_advanced->setVisible(!m_advanced->isVisible());
        updateToggles();
    });
    connect(m_autoToggle, &QToolButton::clicked, this, [this] { setAutoRefresh(!m_autoRefresh); });
    connect(refresh, &QToolButton::clicked, this, &UsageScreen::refreshNow);
    connect(m_clear, &QPushButton::clicked, this, &UsageScreen::clearFilters);

    // The callbacks hold a QPointer rather than the bare this, so one that is called after the
    // screen is gone does nothing.
    QPointer<UsageScreen> self(this);
    m_services = m_providers->servicesProvider.watch(Unit{}, [self] {
        if (self)
            self->redrawChoices();
    });
    m_agents = m_providers->agentsProvider.watch(Unit{}, [self] {
        if (self)
            self->redrawChoices();
    });
    // redrawChoices() reads the state of both watches, so this first draw has to wait until both
    // are assigned.
    redrawChoices();
    watchLogs();
    watchSummary();
    updateToggles();
}

UsageScreen::~UsageScreen() = default;

// Collects the filter members into the key under which the log is watched, invalidated and asked
// for a running load. An empty path search is left unset, so a cleared field gives the same filter
// as one that was never used.
UsageFilter UsageScreen::currentFilter() const
{
    UsageFilter filter;
    filter.serviceId = m_service;
    filter.agentId = m_agent;
    filter.method = m_method;
    filter.statusMin = m_statusMin;
    filter.statusMax = m_statusMax;
    filter.errorsOnly = m_errorsOnly;
    if (!m_pathSearch.isEmpty())
        filter.pathSearch = m_pathSearch;
    return filter;
}

// Has to test each filter member, as it decides whether "Clear all filters" is offered. It asks
// whether a bound is set, not what it is, so a status bound of 0 counts as active.
bool UsageScreen::hasActiveFilters() const
{
    return m_service || m_agent || m_method || m_statusMin || m_statusMax || m_errorsOnly || !m_pathSearch.isEmpty();
}

// The handlers call this after storing the new value, because currentFilter() and updateToggles()
// read the members and not the controls.
void UsageScreen::filtersChanged(bool summaryToo)
{
    watchLogs();
    if (summaryToo)
        watchSummary();
    updateToggles();
}

void UsageScreen::watchLogs()
{
    const UsageFilter filter = currentFilter();
    // Input that leaves the filter as it was, such as letters typed into an empty status field,
    // keeps the present watch and its rows. On the first call there is no watch yet, and it must
    // go through whatever m_logsFilter holds.
    if (m_logs && filter == m_logsFilter)
        return;
    // The former filter's watch goes first: its load, still running or not,
    // is dropped and never shown over this one.
    m_logs.reset();
    m_logsFilter = filter;
    QPointer<UsageScreen> self(this);
    m_logs = m_providers->usageLogsProvider.watch(filter, [self] {
        if (self)
            self->redrawLogs();
    });
    // Draws from the new watch's state at once instead of waiting for its first callback, so the
    // page does not go on showing the former filter's state.
    redrawLogs();
}

// Unlike watchLogs(), this makes no comparison with the former filter: each call drops the watch
// and starts another. filtersChanged() therefore calls it only when asked to.
void UsageScreen::watchSummary()
{
    UsageFilter filter;
    filter.serviceId = m_service;
    filter.agentId = m_agent;
    QPointer<UsageScreen> self(this);
    m_summary.reset();
    m_summary = m_providers->usageSummaryProvider.watch(filter, [self] {
        if (self)
            self->redrawSummary();
    });
    redrawSummary();
}

// Uses the same filter as the present watch, whose callback then redraws the rows. The summary is
// not touched; it has its own retry.
void UsageScreen::refreshNow()
{
    m_providers->usageLogsProvider.invalidate(currentFilter());
}

// updateToggles() reads the flag for icon and tooltip, so it comes after the flag is set.
void UsageScreen::setAutoRefresh(bool on)
{
    m_autoRefresh = on;
    if (on)
        m_autoRefreshPoll.startWaiting();
    else
        m_autoRefreshPoll.stop();
    updateToggles();
}

// Awaits nothing: the result of the load arrives through the log watch, so the coroutine is
// finished as soon as it has asked for one.
QCoro::Task<void> UsageScreen::tick(const halvo_pluggable_ui::LoadTicket &)
{
    // A load of the current filter still under way: this tick has nothing to add.
    if (!m_providers->usageLogsProvider.isFetching(currentFilter()))
        refreshNow();
    co_return;
}

// Blocks the controls' signals, since each reset would otherwise run filtersChanged() and start a
// watch for a half-cleared filter. As the handlers do not run, the members are reset here by hand,
// and one filtersChanged(true) at the end covers both pages. A further filter needs all three
// here: its blocker, the reset of its member and the reset of its control.
void UsageScreen::clearFilters()
{
    const QSignalBlocker blocks[] = {QSignalBlocker(m_serviceBox), QSignalBlocker(m_agentBox),
                                     QSignalBlocker(m_methodBox),  QSignalBlocker(m_minField),
                                     QSignalBlocker(m_maxField),   QSignalBlocker(m_pathField),
                                     QSignalBlocker(m_errorsChip)};
    m_service.reset();
    m_agent.reset();
    m_method.reset();
    m_statusMin.reset();
    m_statusMax.reset();
    m_errorsOnly = false;
    m_pathSearch.clear();
    m_serviceBox->setCurrentIndex(0);
    m_agentBox->setCurrentIndex(0);
    m_methodBox->setCurrentIndex(0);
    m_minField->clear();
    m_maxField->clear();
    m_pathField->clear();
    m_errorsChip->setChecked(false);
    filtersChanged(true);
}

void UsageScreen::updateToggles()
{
    const auto &scheme = bubbleScheme();
    // isHidden() tells the row's own setting whether or not the screen is shown. In the
    // constructor isVisible() is false in any case and could not tell an open row from a closed
    // one.
    const bool shown = m_advanced->isVisible() || !m_advanced->isHidden();
    m_advancedToggle->setToolTip(shown ? u"Hide advanced filters"_qs : u"Show advanced filters"_qs);
    // The button has no text of its own, so its accessible name is kept equal to the tooltip as
    // that changes.
    m_advancedToggle->setAccessibleName(m_advancedToggle->toolTip());
    // Takes the primary colour while a filter is set, so filters in a closed second row still
    // leave a visible sign.
    m_advancedToggle->setIcon(halvo_pluggable_ui::materialQIcon(
        shown ? MaterialIcon("filter_list_off") : MaterialIcon("filter_list"),
        hasActiveFilters() ? scheme.primary : QColor(), 22));
    m_autoToggle->setToolTip(m_autoRefresh ? u"Auto-refresh ON (10s)"_qs : u"Auto-refresh OFF"_qs);
    m_autoToggle->setAccessibleName(m_autoToggle->toolTip());
    m_autoToggle->setIcon(halvo_pluggable_ui::materialQIcon(m_autoRefresh ? MaterialIcon("sync")
                                                                          : MaterialIcon("sync_disabled"),
                                                            m_autoRefresh ? scheme.primary : QColor(), 22));
    m_clear->setVisible(hasActiveFilters());
}

void UsageScreen::redrawChoices()
{
    const auto fill = [](QStackedWidget *holder, QComboBox *box, const auto &state, const QString &allText,
                         const std::optional<QString> &selected, const auto &label) {
        // The value is tested before the error: a state that carries both keeps showing its list.
        // Without a value, an error leads to page 2 and a load still running to page 0.
        if (!state.value) {
            // The slot of the choice is one line: what failed there, and
            // why where the pointer rests on it.
            if (state.error)
                halvo_pluggable_ui::setPlainToolTip(holder->widget(2), *state.error);
            holder->setCurrentIndex(state.error ? 2 : 0);
            return;
        }
        // clear() and the first addItem() change the current index. With signals on, the handler
        // would take this for the user's choice and reset the stored filter, which is the very
        // value "selected" refers to.
        const QSignalBlocker block(box);
        box->clear();
        box->addItem(allText);
        for (const auto &record : *state.value) {
            // The id is kept as item data, which the index handlers read back; the name is only
            // for display.
            box->addItem(label(record), record.id);
            // The earlier choice is found by id, so it survives a reload that changes the order or
            // the names.
            if (selected && record.id == *selected)
                box->setCurrentIndex(box->count() - 1);
        }
        holder->setCurrentIndex(1);
    };
    fill(m_serviceHolder, m_serviceBox, m_services->state(), u"All services"_qs, m_service,
         [](const Service &service) { return service.name; });
    fill(m_agentHolder, m_agentBox, m_agents->state(), u"All agents"_qs, m_agent,
         [](const Agent &agent) { return agent.name; });
}

// Sums up just the entries handed in, which are the ones listed below the bar. The counters are
// therefore those of the loaded list and change with the filter.
QWidget *UsageScreen::makeStats(const QList<UsageEntry> &entries, QWidget *parent)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(u"quickStats"_qs);
    bar->setStyleSheet(u"QFrame#quickStats { border-bottom: 1px solid %1; }"_qs.arg(
        cssColor(bubbleScheme().outlineVariant)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(20);
    // The counters wrap onto further lines rather than cut their texts.
    auto *counters = new QWidget(bar);
    counters->setObjectName(u"quickStatsCounters"_qs);
    auto *flow = new halvo_pluggable_ui::FlowLayout(counters, 20, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    qint64 errors = 0, latencySum = 0, latencyCount = 0, sent = 0, received = 0;
    double cost = 0.0;
    bool anyCost = false;
    for (const UsageEntry &entry : entries) {
        // The same test colours the edge of a row, so this count agrees with the number of red
        // edges.
        errors += isUsageError(entry) ? 1 : 0;
        // An entry without a latency is left out of both sum and count; counted as 0 it would pull
        // the average down.
        if (entry.latencyMs) {
            latencySum += *entry.latencyMs;
            ++latencyCount;
        }
        sent += entry.requestSizeBytes.value_or(0);
        received += entry.responseSizeBytes.value_or(0);
        if (entry.costAmount) {
            // Keeps "no cost known" apart from a cost of zero: one entry with an amount of 0 is
            // enough for the cost counter to appear, as "$0.0000". A total turns orange only above
            // 1, not at exactly 1.
            anyCost = true;
            cost += *entry.costAmount;
        }
    }
    // Whole-number division: latencies of 120 and 251 give 371 / 2 = 185. The lower bound of 1
    // avoids a division by zero and makes the average 0 when no entry has a latency.
    const qint64 average = latencySum / std::clamp<qint64>(latencyCount, 1, 999999);
    // Adds one counter to the flow. The numbers all share the object name "statValue", so a
    // particular one is found through the name of its holder.
    const auto chip = [&](const char *name, MaterialIcon icon, const QString &value, const QString &label,
                          const QColor &color) {
        auto *holder = new QWidget(counters);
        holder->setObjectName(QString::fromLatin1(name));
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(gatewayIcon(icon, color, 18, holder));
        QLabel *number = gatewayText(value, holder, 14, color);
        number->setObjectName(u"statValue"_qs);
        QFont bold = number->font();
        bold.setWeight(QFont::Bold);
        number->setFont(bold);
        line->addWidget(number);
        line->addWidget(gatewayText(label, holder, 11, bubbleScheme().onSurfaceVariant));
        flow->addWidget(holder);
    };
    chip("statRequests", MaterialIcon("list"), QString::number(entries.size()), u"Requests"_qs, QColor());
    chip("statErrors", MaterialIcon("error_outline"), QString::number(errors), u"Errors"_qs,
         errors > 0 ? GatewayColors::red() : QColor());
    chip("statLatency", MaterialIcon("timer"), formatLatency(average), u"Avg Latency"_qs, latencyColor(average));
    chip("statSent", MaterialIcon("upload"), formatBytes(sent), u"Sent"_qs, QColor());
    chip("statReceived", MaterialIcon("download"), formatBytes(received), u"Received"_qs, QColor());
    if (anyCost)
        chip("statCost", MaterialIcon("attach_money"), u"$"_qs + QString::number(cost, 'f', 4), u"Total Cost"_qs,
             cost > 1.0 ? GatewayColors::orange() : QColor());
    row->addWidget(counters, 1);
    QLabel *showing = gatewayText(u"Showing "_qs + halvo_base::countText(entries.size(), u"entry", u"entries"), bar, 12, bubbleScheme().onSurfaceVariant);
    showing->setObjectName(u"showingCount"_qs);
    row->addWidget(showing, 0, Qt::AlignTop);
    return bar;
}

void UsageScreen::redrawLogs()
{
    // A null result means that there is no list to draw now; the content made earlier is left in
    // place.
    const QList<UsageEntry> *entries = settledValue(m_logState, &m_logs->state());
    if (!entries)
        return;
    // Returns before the content is cleared, so the former rows stay in m_logContent until a
    // redraw that has entries replaces them.
    if (entries->isEmpty()) {
        m_logState->showEmpty();
        return;
    }
    // The content is made anew: stats bar above the rows.
    QLayout *layout = m_logContent->layout();
    // takeAt() gives up the layout item but does not delete the widget in it, so both are deleted
    // here. The rows made below start closed, whichever were open before.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->addWidget(makeStats(*entries, m_logContent));
    auto *rows = new RowList(u"usageLogList"_qs, m_logContent);
    // The rows bring their own margins, so the list adds no spacing. A list with another kind of
    // layout would keep its own values.
    if (auto *rowColumn = qobject_cast<QVBoxLayout *>(rows->rows()->layout())) {
        rowColumn->setContentsMargins(8, 4, 8, 8);
        rowColumn->setSpacing(0);
    }
    for (const UsageEntry &entry : *entries)
        rows->addRow(new UsageLogRow(entry, rows->rows()));
    layout->addWidget(rows);
    m_logState->showContent();
}

void UsageScreen::redrawSummary()
{
    const QList<UsageSummary> *summaries = settledValue(m_summaryState, &m_summary->state());
    if (!summaries)
        return;
    // Cleared also when the new result is empty, so no cards of the former filter remain in the
    // list.
    m_summaryList->clear();
    const auto &scheme = bubbleScheme();
    for (const UsageSummary &summary : *summaries) {
        QFrame *card = gatewayCard(m_summaryList->rows());
        card->setObjectName(u"gatewayCard"_qs);
        // The cards share one object name; the date as a property tells them apart.
        card->setProperty("summaryDate", summary.date);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(14);
        row->addWidget(gatewayIcon(MaterialIcon("calendar_today"), scheme.primary, 22, card));
        auto *text = new QVBoxLayout;
        QLabel *date = gatewayText(summary.date, card, 14);
        QFont bold = date->font();
        bold.setWeight(QFont::DemiBold);
        date->setFont(bold);
        date->setWordWrap(true);
        text->addWidget(date);
        QLabel *sides = gatewayText(sideLabel(summary.serviceName, summary.serviceId) + u" / "_qs
                                        + sideLabel(summary.agentName, summary.agentId),
                                    card, 12, scheme.onSurfaceVariant);
        sides->setWordWrap(true);
        text->addWidget(sides);
        row->addLayout(text, 1);
        // The columns keep their texts whole; where the card is narrow they
        // stack instead of cutting them.
        auto *metrics = new QWidget(card);
        metrics->setObjectName(u"summaryMetrics"_qs);
        auto *metricFlow = new halvo_pluggable_ui::FlowLayout(metrics, 14, 4);
        metricFlow->setContentsMargins(0, 0, 0, 0);
        const auto metric = [&](const char *name, const QString &value, const QString &label, const QColor &color) {
            auto *holder = new QWidget(metrics);
            holder->setObjectName(QString::fromLatin1(name));
            auto *cell = new QVBoxLayout(holder);
            cell->setContentsMargins(0, 0, 0, 0);
            cell->setSpacing(0);
            QLabel *number = gatewayText(value, holder, 14, color);
            number->setObjectName(u"metricValue"_qs);
            number->setAlignment(Qt::AlignCenter);
            QFont valueFont = number->font();
            valueFont.setWeight(QFont::Bold);
            number->setFont(valueFont);
            cell->addWidget(number);
            QLabel *caption = gatewayText(label, holder, 11, scheme.onSurfaceVariant);
            caption->setAlignment(Qt::AlignCenter);
            cell->addWidget(caption);
            // A least width gives short values such as "7" the same column width from card to
            // card, while longer ones may still take more.
            holder->setMinimumWidth(90);
            metricFlow->addWidget(holder);
        };
        // Without requests the share is 0.0 instead of a division by zero. 3 errors in 40 requests
        // give 7.5, shown as "3 (7.5%)".
        const double percent = summary.requestCount < 1 ? 0.0
                                                        : double(summary.errorCount) / double(summary.requestCount) * 100.0;
        metric("metricRequests", QString::number(summary.requestCount), u"Requests"_qs, QColor());
        metric("metricErrors",
               u"%1 (%2%)"_qs.arg(QString::number(summary.errorCount), QString::number(percent, 'f', 1)), u"Errors"_qs,
               summary.errorCount > 0 ? GatewayColors::red() : QColor());
        // A missing average stays a dash in the default colour, where makeStats() would show an
        // average of 0.
        metric("metricLatency", summary.avgLatencyMs ? formatLatency(*summary.avgLatencyMs) : u"-"_qs, u"Avg Latency"_qs,
               summary.avgLatencyMs ? latencyColor(*summary.avgLatencyMs) : QColor());
        row->addWidget(metrics, 0, Qt::AlignVCenter);
        m_summaryList->addRow(card);
    }
    if (summaries->isEmpty())
        m_summaryState->showEmpty();
    else
        m_summaryState->showContent();
}

} // namespace gateway_admin
