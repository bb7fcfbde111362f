#include "halvo_pluggable_ui/views/kit/connection_test.h"

#include "halvo_base/net/service_address.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {

ConnectionTest::ConnectionTest(ConnectionTestLook look, QLineEdit *address, Probe probe, QHBoxLayout *row,
                               QWidget *parent)
    : QObject(parent)
    , m_look(std::move(look))
    , m_address(address)
    , m_probe(std::move(probe))
{
    // The button on a line of its own, how the test went under it: a
    // refusal is a sentence that may quote the typed host, and wraps in the
    // width of the dialog (inside a word longer than a line), which keeps
    // that width and grows in height.
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *buttonLine = new QHBoxLayout;
    buttonLine->setContentsMargins(0, 0, 0, 0);
    m_button = makeOutlinedButton(m_look.buttonName, m_look.buttonIcon, u"Test Connection"_qs, parent);
    connect(m_button, &QPushButton::clicked, this, [this] { halvo_log::runDetached(run()); });
    buttonLine->addWidget(m_button);
    if (m_look.spinner) {
        auto *ring = new ProgressRing(16, 2.0, parent);
        ring->setColor(bubbleScheme().primary);
        m_spinner = ring;
        buttonLine->addWidget(m_spinner);
    }
    buttonLine->addStretch(1);
    column->addLayout(buttonLine);
    auto *resultLine = new QHBoxLayout;
    resultLine->setContentsMargins(0, 0, 0, 0);
    m_mark = new QLabel(parent);
    m_mark->setObjectName(m_look.markName);
    m_mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resultLine->addWidget(m_mark, 0, Qt::AlignTop);
    m_text = new WrappingText(QString(), parent);
    m_text->setObjectName(u"testResult"_qs);
    resultLine->addWidget(m_text, 1);
    // The line under the button keeps its room: the dialog's buttons below
    // it stay where they are when a result shows.
    setIconLabel(m_mark, MaterialIcon("error"), m_look.failure, 18);
    keepMessageRoom(m_text, longestResult());
    keepMessageRoom(m_mark);
    column->addLayout(resultLine);
    row->addLayout(column, 1);
    // What the row says is about the address it tested: it goes when the
    // address is edited.
    connect(m_address, &QLineEdit::textEdited, this, [this] {
        if (m_testing || !m_result)
            return;
        m_refusal.clear();
        m_result.reset();
        refresh();
    });
    refresh();
}

QString ConnectionTest::longestResult() const
{
    // The refusals quote the typed host: room for one of a long name.
    QString longest = m_look.successText;
    for (const QString &typed : {u"https://name@vault-backup-service.internal.halvo.example.org"_qs,
                                 u"https:/vault-backup-service.internal.halvo.example.org"_qs,
                                 u"ftp://vault-backup-service.internal.halvo.example.org"_qs}) {
        const QString refusal = halvo_base::checkTypedAddress(typed, halvo_base::TypedAddressKind::Service).error;
        if (refusal.size() > longest.size())
            longest = refusal;
    }
    return longest;
}

QCoro::Task<void> ConnectionTest::run()
{
    if (m_testing)
        co_return;
    const std::optional<QString> address = takeAddress();
    if (!address)
        co_return;
    QPointer self(this);
    m_testing = true;
    m_result.reset();
    refresh();
    bool passed = false;
    try {
        passed = co_await m_probe(*address);
    } catch (...) {
        passed = false;
    }
    if (!self)
        co_return;
    m_testing = false;
    m_result = passed;
    refresh();
}

std::optional<QString> ConnectionTest::takeAddress()
{
    const halvo_base::TypedAddress typed =
        halvo_base::checkTypedAddress(m_address->text(), halvo_base::TypedAddressKind::Service);
    if (!typed.address) {
        m_refusal = typed.error;
        m_result = false;
        refresh();
        return std::nullopt;
    }
    if (!m_refusal.isEmpty()) {
        // The refusal shown no longer holds.
        m_refusal.clear();
        m_result.reset();
        refresh();
    }
    if (*typed.address != m_address->text().trimmed())
        m_address->setText(*typed.address);
    return typed.address;
}

void ConnectionTest::refresh()
{
    m_button->setEnabled(!m_testing);
    m_button->setText(m_testing ? u"Testing..."_qs : u"Test Connection"_qs);
    if (m_look.busy)
        m_look.busy(m_button, m_testing);
    if (m_spinner)
        m_spinner->setVisible(m_testing);
    const bool shown = m_result.has_value();
    m_mark->setVisible(shown);
    m_text->setVisible(shown);
    if (!shown)
        return;
    const QColor color = *m_result ? m_look.success : m_look.failure;
    setIconLabel(m_mark, *m_result ? MaterialIcon("check_circle") : MaterialIcon("error"), color, 18);
    m_text->setText(*m_result ? m_look.successText : m_refusal.isEmpty() ? u"Failed"_qs : m_refusal);
    setTextColor(m_text, color);
    fitWindowHeightSoon(m_text);
}

} // namespace halvo_pluggable_ui
