/*
 * Shows a strip for reading a document aloud, with a thin progress bar above a row of position
 * text and playback buttons. The strip keeps no playback state of its own: clicks are passed to
 * the controller, and the controller's changed signal runs refresh(), which reads everything back
 * from it. The strip hides itself while there is no active reading.
 */
#include "halvo_pluggable_ui/views/documents/tts_control_strip.h"

#include "halvo_pluggable_ui/documents/document_tts_controller.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {
namespace {

// A 2-pixel bar: the share read in the primary colour over the highest
// surface container colour.
class ThinProgress final : public QWidget
{
public:
    explicit ThinProgress(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"ttsProgress"_qs);
        setFixedHeight(2);
    }
    // The value is a share from 0 to 1 and is not clamped here, so the caller has to keep it in
    // range.
    void setValue(double value)
    {
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &s = shellScheme();
        QPainter painter(this);
        painter.fillRect(rect(), s.surfaceContainerHighest);
        // Painted second so that it covers the track: at a width of 300 and a value of 0.25, the
        // left 75 pixels take the primary colour.
        painter.fillRect(QRectF(0, 0, width() * m_value, height()), s.primary);
    }

private:
    double m_value = 0;
};

} // namespace

TtsControlStrip::TtsControlStrip(DocumentTtsController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setObjectName(u"ttsControlStrip"_qs);
    const ColorScheme &s = shellScheme();
    fillBackground(this, s.surfaceContainerHigh);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *progress = new ThinProgress(this);
    // Kept through a base pointer because ThinProgress is local to this file; refresh() casts it
    // back, so nothing but a ThinProgress may be stored here.
    m_progress = progress;
    column->addWidget(progress);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    auto *speaker = makeShellIcon(MaterialIcon("volume_up"), s.primary, 18, this);
    row->addWidget(speaker);
    row->addSpacing(4);
    m_position = new PlainLabel(this);
    m_position->setObjectName(u"ttsPosition"_qs);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    m_position->setFont(font);
    m_position->setWordWrap(true);
    setTextColor(m_position, s.outline);
    row->addWidget(m_position, 1);

    // Adds each button to the row as it is made, so the order of the calls below is the order from
    // left to right.
    auto button = [&](const char *name, MaterialIcon icon, const QString &tip) {
        QToolButton *b = makeIconButton(QString::fromLatin1(name), icon, tip, s.onSurface, 24, this);
        styleShellIconButton(b);
        row->addWidget(b);
        return b;
    };
    m_back = button("ttsBack", MaterialIcon("replay_30"), u"30 s zurück"_qs);
    m_playPause = button("ttsPlayPause", MaterialIcon("pause"), u"Pause"_qs);
    m_forward = button("ttsForward", MaterialIcon("forward_30"), u"30 s vor"_qs);
    m_stop = button("ttsStop", MaterialIcon("stop"), u"Abbrechen"_qs);
    column->addLayout(row);

    // The icons and tooltips of both skip buttons name 30 seconds as fixed text, so a change to
    // skipSeconds must be made there too.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->skip(-DocumentTtsController::skipSeconds);
    });
    connect(m_playPause, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->togglePlayPause();
    });
    connect(m_forward, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->skip(DocumentTtsController::skipSeconds);
    });
    connect(m_stop, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->stop();
    });
    connect(&controller, &DocumentTtsController::changed, this, &TtsControlStrip::refresh);
    // Sets the first state without waiting for a signal; with an inactive controller the strip
    // starts hidden.
    refresh();
}

// Returns what refresh() last wrote; hiding the strip does not clear it.
QString TtsControlStrip::positionText() const
{
    return m_position->text();
}

void TtsControlStrip::refresh()
{
    if (!m_controller || !m_controller->isActive()) {
        hide();
        return;
    }
    const ColorScheme &s = shellScheme();
    const bool speaks = m_controller->engineAvailable();
    static_cast<ThinProgress *>(m_progress)->setValue(m_controller->progress());
    if (speaks) {
        // The index counts from zero, so index 0 of 12 sentences reads "Satz 1/12".
        m_position->setText(u"Satz %1/%2"_qs.arg(m_controller->currentIndex() + 1).arg(m_controller->sentenceCount()));
    } else {
        const QString problem = m_controller->engineProblem();
        m_position->setText(u"Vorlesen nicht möglich: "_qs
                            + (problem.isEmpty() ? u"Keine Sprachausgabe auf diesem System."_qs : problem));
    }
    // Without a speech engine only the stop button stays beside the error text.
    m_back->setVisible(speaks);
    m_playPause->setVisible(speaks);
    m_forward->setVisible(speaks);
    const bool paused = m_controller->isPaused();
    // Icon and tooltip name what the next click does, not the current state: while paused they
    // offer "Weiter".
    const QString tip = paused ? u"Weiter"_qs : u"Pause"_qs;
    m_playPause->setIcon(materialQIcon(paused ? MaterialIcon("play_arrow") : MaterialIcon("pause"), s.onSurface, 24));
    m_playPause->setToolTip(tip);
    m_playPause->setAccessibleName(tip);
    show();
}

} // namespace halvo_pluggable_ui
