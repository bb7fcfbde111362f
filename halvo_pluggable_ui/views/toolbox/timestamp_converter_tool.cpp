/*
 * Builds a page with three text fields for one instant and keeps them in step. An edit reaches
 * drive, which parses the changed field with that field's own parser and writes the result into
 * the other two; seed does the same for all three from a given time. Both set m_writing while they
 * write, because setText raises textChanged again. The results of parsing stay in m_parses, and
 * refreshMarks turns them into the error icons.
 */
#include "halvo_pluggable_ui/views/toolbox/timestamp_converter_tool.h"

#include "halvo_base/time/clock.h"
#include "halvo_base/time/local_zone.h"
#include "halvo_pluggable_ui/toolbox/timestamp_conversion.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "platform/interfaces/clipboard.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {
namespace {

// The clock of the services where one is set, else the system clock. It returns a reference, so
// nothing is copied or owned here.
const halvo_base::Clock &clockOf(const ToolServices &services)
{
    return services.clock ? *services.clock : halvo_base::SystemClock::instance();
}

} // namespace

TimestampConverterTool::TimestampConverterTool(ToolServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(u"timestampConverterTool"_qs);
    const ColorScheme &s = shellScheme();
    setUpPage(this, u"Timestamp converter"_qs);
    // The cast relies on setUpPage having given this widget a QVBoxLayout, so it has to follow
    // that call.
    auto *outer = static_cast<QVBoxLayout *>(layout());

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    // Read once for the current time; the label keeps this abbreviation as long as the page lives.
    const QString zone = halvo_base::currentLocalTime().timeZoneAbbreviation();
    const QString labels[3] = {u"Epoch (Sekunden)"_qs, u"ISO 8601 (UTC)"_qs, u"Local time ("_qs + zone + u")"_qs};
    const QString names[3] = {u"epoch"_qs, u"iso"_qs, u"local"_qs};
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    // The index doubles as the Field value, so labels and names must stay in the order of the
    // enum: 0 Epoch, 1 Iso, 2 Local.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            column->addSpacing(12);
        auto *label = new QLabel(labels[i], body);
        QFont small = label->font();
        small.setPixelSize(12);
        label->setFont(small);
        setTextColor(label, s.onSurfaceVariant);
        column->addWidget(label);
        column->addSpacing(4);
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        auto *edit = new QLineEdit(body);
        edit->setObjectName(names[i] + u"Field"_qs);
        edit->setAccessibleName(labels[i]);
        edit->setFont(mono);
        m_fields[i] = edit;
        QAction *mark = edit->addAction(materialQIcon(MaterialIcon("help_outline"), s.error, 18),
                                        QLineEdit::TrailingPosition);
        mark->setToolTip(u"Eingabe nicht parseable"_qs);
        mark->setVisible(false);
        m_marks[i] = mark;
        row->addWidget(edit, 1);
        QToolButton *copyButton = makeIconButton(names[i] + u"Copy"_qs, MaterialIcon("content_copy"), u"Kopieren"_qs,
                                                 s.onSurfaceVariant, 20, body);
        styleShellIconButton(copyButton);
        connect(copyButton, &QToolButton::clicked, this, [this, i] { copy(Field(i)); });
        row->addWidget(copyButton);
        column->addLayout(row);
    }
    column->addSpacing(16);
    QPushButton *now = makeFilledButton(u"nowButton"_qs, MaterialIcon("bolt"), u"Jetzt"_qs, body);
    connect(now, &QPushButton::clicked, this, &TimestampConverterTool::fillNow);
    column->addWidget(now, 0, Qt::AlignLeft);
    column->addStretch(1);
    // Its fields stand in the readable measure on a wide window.
    scroll->setWidget(readableMeasure(body));
    outer->addWidget(scroll, 1);

    // Runs after the loop because it writes to m_fields and m_marks, and before the connections so
    // that the first fill does not reach drive.
    fillNow();
    for (int i = 0; i < 3; ++i)
        connect(m_fields[i], &QLineEdit::textChanged, this, [this, i] { drive(Field(i)); });
}

void TimestampConverterTool::fillNow()
{
    seed(clockOf(m_services).now());
}

void TimestampConverterTool::seed(const QDateTime &time)
{
    // Without the flag each setText would call drive, which would parse the fresh text and rewrite
    // the other fields, one of them not yet seeded.
    m_writing = true;
    m_fields[Epoch]->setText(formatEpochSeconds(time));
    m_fields[Iso]->setText(formatIsoUtc(time));
    m_fields[Local]->setText(formatLocalTimestamp(time));
    // The texts come from a valid time, so marks left by an earlier bad input go away.
    m_parses[Epoch] = m_parses[Iso] = m_parses[Local] = true;
    m_writing = false;
    refreshMarks();
}

// Takes over an edit of one field. With "abc" in the epoch field and no time parsed from it, only
// m_parses[Epoch] turns false, and the other two keep their last texts and marks.
void TimestampConverterTool::drive(Field which)
{
    if (m_writing)
        return;
    const QString text = m_fields[which]->text();
    std::optional<QDateTime> time;
    switch (which) {
    case Epoch:
        time = parseEpochSeconds(text);
        break;
    case Iso:
        time = parseIsoTimestamp(text);
        break;
    case Local:
        time = parseLocalTimestamp(text);
        break;
    }
    m_parses[which] = time.has_value();
    if (time) {
        m_writing = true;
        // The edited field is left out: setText would replace what the user is typing with the
        // formatted form and move the cursor.
        if (which != Epoch)
            m_fields[Epoch]->setText(formatEpochSeconds(*time));
        if (which != Iso)
            m_fields[Iso]->setText(formatIsoUtc(*time));
        if (which != Local)
            m_fields[Local]->setText(formatLocalTimestamp(*time));
        // The other two now hold formatted texts, so an earlier mark on them no longer applies.
        for (int i = 0; i < 3; ++i) {
            if (i != which)
                m_parses[i] = true;
        }
        m_writing = false;
    }
    refreshMarks();
}

void TimestampConverterTool::refreshMarks()
{
    for (int i = 0; i < 3; ++i)
        m_marks[i]->setVisible(!m_parses[i]);
}

// Copies the text as it stands, whether it parses or not. With an empty field or no clipboard
// service nothing happens and no message appears.
void TimestampConverterTool::copy(Field which)
{
    const QString text = m_fields[which]->text();
    if (text.isEmpty() || !m_services.clipboard)
        return;
    m_services.clipboard->setText(text);
    MessageBar::show(this, u"Kopiert."_qs, std::chrono::seconds(1));
}

} // namespace halvo_pluggable_ui
