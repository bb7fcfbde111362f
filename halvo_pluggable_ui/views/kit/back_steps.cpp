#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {

namespace {

// The step of a widget, a child object so that it goes with the widget.
class BackStepHolder final : public QObject
{
public:
    BackStepHolder(BackStep step, QObject *parent)
        : QObject(parent)
        , step(std::move(step))
    {
    }
    BackStep step;
};

BackStepHolder *holderOf(const QObject *object)
{
    for (QObject *child : object->children()) {
        if (auto *holder = dynamic_cast<BackStepHolder *>(child))
            return holder;
    }
    return nullptr;
}

constexpr const char *kSearchField = "halvoSearchField";
constexpr const char *kPageLanguage = "halvoPageLanguage";
constexpr const char *kAsking = "halvoAskingToClose";

bool runStep(QWidget *widget)
{
    BackStepHolder *holder = holderOf(widget);
    if (!holder || !holder->step)
        return false;
    // The step may take the widget with it.
    const BackStep step = holder->step;
    return step();
}

// Shown on the page: the widget and everything up to the page are shown
// (the page itself may be hidden, as the focus chain's page is not asked).
bool shownWithin(const QWidget *widget, const QWidget *page)
{
    for (const QWidget *w = widget; w && w != page; w = w->parentWidget()) {
        if (w->isHidden())
            return false;
    }
    return true;
}

} // namespace

void setBackStep(QWidget *widget, BackStep step)
{
    if (!widget)
        return;
    delete holderOf(widget);
    new BackStepHolder(std::move(step), widget);
}

void markAsSearchField(QLineEdit *field)
{
    if (!field)
        return;
    field->setProperty(kSearchField, true);
    setBackStep(field, [field] {
        if (!field->hasFocus() || field->text().isEmpty() || field->isReadOnly())
            return false;
        field->clear();
        return true;
    });
}

bool takeBackStep(QWidget *page, QWidget *focus)
{
    if (!page)
        return false;
    // Innermost first: the widgets from the focus out to the page (a search
    // field, the overlay the focus is in), then what else is shown on the
    // page, the widget raised last first (an overlay over the page's own
    // controls), and the page's own step last.
    QList<QPointer<QWidget>> steps;
    if (focus && page->isAncestorOf(focus)) {
        for (QWidget *w = focus; w != page; w = w->parentWidget()) {
            if (holderOf(w) && shownWithin(w, page))
                steps.append(w);
        }
    }
    const QList<QWidget *> descendants = page->findChildren<QWidget *>();
    for (auto it = descendants.crbegin(); it != descendants.crend(); ++it) {
        QWidget *w = *it;
        if (holderOf(w) && !steps.contains(w) && shownWithin(w, page) && !w->property(kSearchField).toBool())
            steps.append(w);
    }
    if (holderOf(page))
        steps.append(page);
    const QPointer<QWidget> guard(page);
    for (const QPointer<QWidget> &w : std::as_const(steps)) {
        if (!guard)
            return true;
        if (w && runStep(w))
            return true;
    }
    return false;
}

bool holdsTypedInput(const QWidget *page)
{
    if (!page)
        return false;
    for (const QLineEdit *field : page->findChildren<QLineEdit *>()) {
        if (!field->isReadOnly() && field->isModified() && !field->text().isEmpty()
            && !field->property(kSearchField).toBool())
            return true;
    }
    for (const QPlainTextEdit *editor : page->findChildren<QPlainTextEdit *>()) {
        if (!editor->isReadOnly() && editor->document()->isModified() && !editor->document()->isEmpty())
            return true;
    }
    for (const QTextEdit *editor : page->findChildren<QTextEdit *>()) {
        if (!editor->isReadOnly() && editor->document()->isModified() && !editor->document()->isEmpty())
            return true;
    }
    return false;
}

void setPageLanguage(QWidget *widget, PageLanguage language)
{
    if (widget)
        widget->setProperty(kPageLanguage, int(language));
}

PageLanguage pageLanguage(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kPageLanguage);
        if (value.isValid())
            return PageLanguage(value.toInt());
    }
    return PageLanguage::german;
}

void takePageLanguageFrom(QWidget *page, const QWidget *from)
{
    if (page && from && !page->property(kPageLanguage).isValid())
        setPageLanguage(page, pageLanguage(from));
}

void closeAfterAsking(QWidget *page, std::function<void()> close)
{
    if (!page)
        return;
    if (!holdsTypedInput(page)) {
        close();
        return;
    }
    if (page->property(kAsking).toBool())
        return;
    const bool german = pageLanguage(page) == PageLanguage::german;
    auto *dialog = new QDialog(page);
    dialog->setObjectName(u"dropInputQuestion"_qs);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(german ? u"Eingabe verwerfen?"_qs : u"Discard what you typed?"_qs);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    auto *title = new PlainLabel(dialog->windowTitle(), dialog);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setWordWrap(true);
    column->addWidget(title);
    auto *text = new PlainLabel(german ? u"Was Sie auf dieser Seite eingegeben haben, geht verloren, wenn sie "
                                         "geschlossen wird."_qs
                                       : u"What you typed on this page is lost when it closes."_qs,
                                dialog);
    text->setObjectName(u"dropInputText"_qs);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    column->addWidget(text);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *stay = buttons->addButton(german ? u"Bleiben"_qs : u"Stay"_qs, QDialogButtonBox::RejectRole);
    stay->setObjectName(u"dropInputStay"_qs);
    QPushButton *drop =
        buttons->addButton(german ? u"Verwerfen"_qs : u"Discard"_qs, QDialogButtonBox::DestructiveRole);
    drop->setObjectName(u"dropInputDiscard"_qs);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(drop, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(buttons);
    makeSafeAnswerDefault(stay);
    page->setProperty(kAsking, true);
    QPointer<QWidget> guard(page);
    QObject::connect(dialog, &QDialog::finished, page, [guard, close = std::move(close)](int result) {
        if (!guard)
            return;
        guard->setProperty(kAsking, false);
        if (result == QDialog::Accepted)
            close();
    });
    dialog->open();
    stay->setFocus(Qt::OtherFocusReason);
}

void makeSafeAnswerDefault(QPushButton *safe)
{
    if (!safe)
        return;
    // Every button of the dialog becomes the default while it has the focus
    // (so Return presses it); when the focus is on none, the safe one is.
    for (QPushButton *button : safe->window()->findChildren<QPushButton *>())
        button->setAutoDefault(true);
    safe->setDefault(true);
    safe->setFocus(Qt::OtherFocusReason);
}

} // namespace halvo_pluggable_ui
