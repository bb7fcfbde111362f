#include "halvo_pluggable_ui/views/kit/needs_filled.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>

namespace halvo_pluggable_ui {

namespace {

// The needs of a button, a child of it, so that a refresh finds them.
class ButtonNeeds final : public QObject
{
public:
    using QObject::QObject;
    QList<QPointer<QLineEdit>> fields;
    QStringList asks;
};

const QString kButtonNeedsName = u"buttonNeeds"_qs;

} // namespace

void refreshNeeds(QAbstractButton *button)
{
    const auto *needs = dynamic_cast<ButtonNeeds *>(button->findChild<QObject *>(kButtonNeedsName, Qt::FindDirectChildrenOnly));
    if (!needs)
        return;
    QStringList missing;
    for (qsizetype i = 0; i < needs->fields.size(); ++i) {
        const QLineEdit *field = needs->fields.at(i);
        if (field && field->text().trimmed().isEmpty())
            missing << needs->asks.at(i);
    }
    button->setEnabled(missing.isEmpty());
    button->setToolTip(missing.join(u' '));
}

void enableWhenFilled(QAbstractButton *button, const QList<NeededField> &needs)
{
    auto *kept = new ButtonNeeds(button);
    kept->setObjectName(kButtonNeedsName);
    for (const NeededField &need : needs) {
        kept->fields << need.field;
        kept->asks << need.ask;
        QObject::connect(need.field, &QLineEdit::textChanged, button, [button] { refreshNeeds(button); });
    }
    refreshNeeds(button);
}

} // namespace halvo_pluggable_ui
