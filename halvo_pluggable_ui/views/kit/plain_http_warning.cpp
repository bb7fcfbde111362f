/*
 * Builds a label whose visibility follows an address field, tested again at each change of its
 * text.
 */
#include "halvo_pluggable_ui/views/kit/plain_http_warning.h"

#include "halvo_base/net/service_address.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QLabel>
#include <QLineEdit>

namespace halvo_pluggable_ui {

QLabel *makePlainHttpWarning(QLineEdit *address, QWidget *parent)
{
    auto *warning = new QLabel(u"This address is not encrypted (http). Use it only on a trusted network."_qs, parent);
    warning->setObjectName(u"plainHttpWarning"_qs);
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    warning->setFont(smallBodyFont());
    setTextColor(warning, QColor(0xFFF57C00));
    // Keeps the label's space while it is hidden, so the form does not jump during typing.
    keepMessageRoom(warning);
    const auto refresh = [warning, address] { warning->setVisible(halvo_base::isPlainHttpAddress(address->text())); };
    // With the label as context, the connection ends when the label is deleted.
    QObject::connect(address, &QLineEdit::textChanged, warning, refresh);
    refresh();
    return warning;
}

} // namespace halvo_pluggable_ui
