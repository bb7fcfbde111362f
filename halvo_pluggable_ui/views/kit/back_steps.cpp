#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include "halvo_pluggable_ui/views/kit/kit_question.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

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
constexpr const char *kLeaving = "halvoLeavingAfterAsking";
constexpr const char *kKeepsTyped = "halvoKeepsTypedText";
constexpr const char *kKeptOutside = "halvoKeptOutside";
constexpr const char *kTypedMark = "halvoTypedMark";

bool beingLeft(const QWidget *widget, const QWidget *page)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(kLeaving).toBool())
            return true;
        if (w == page)
            break;
    }
    return false;
}

// Where the program puts text into a field, the editors clear their
// modified flag (setText, setPlainText); every edit of the user's sets it.
bool typedAndFilled(const QWidget *field)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return !line->isReadOnly() && line->isModified() && !line->text().isEmpty()
               && !line->property(kSearchField).toBool();
    const QTextDocument *document = nullptr;
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        document = plain->isReadOnly() ? nullptr : plain->document();
    else if (const auto *rich = qobject_cast<const QTextEdit *>(field))
        document = rich->isReadOnly() ? nullptr : rich->document();
    return document && document->isModified() && !document->isEmpty();
}

// The editors' modified flag, which every edit of the user's sets.
void setTypedMark(QWidget *field, bool typed)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->setModified(typed);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->document()->setModified(typed);
    else if (auto *rich = qobject_cast<QTextEdit *>(field))
        rich->document()->setModified(typed);
    // A line edit's mark changes without a signal: the property tells those
    // who follow the field's state (a property change is an event).
    if (field)
        field->setProperty(kTypedMark, typed);
}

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

QList<QWidget *> typedFields(const QWidget *page)
{
    QList<QWidget *> fields;
    if (!page || beingLeft(page, nullptr))
        return fields;
    for (QWidget *field : page->findChildren<QWidget *>()) {
        if (typedAndFilled(field) && !beingLeft(field, page))
            fields << field;
    }
    return fields;
}

bool holdsTypedInput(const QWidget *page)
{
    return !typedFields(page).isEmpty();
}

void markAsTyped(QWidget *field)
{
    setTypedMark(field, true);
}

void markAsSaved(QWidget *field, const QString &savedText)
{
    const char *text = qobject_cast<QLineEdit *>(field) ? "text" : "plainText";
    if (field && field->property(text).toString().trimmed() == savedText.trimmed())
        setTypedMark(field, false);
}

void markAsDropped(QWidget *widget)
{
    if (!widget)
        return;
    // What the register keeps of the work shown there goes as well.
    if (UnsavedWork *work = UnsavedWork::of(widget))
        work->discardShownIn(widget);
    for (QWidget *field : widget->findChildren<QWidget *>()) {
        if (typedAndFilled(field))
            setTypedMark(field, false);
    }
}

bool isTyped(const QWidget *field)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->isModified();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->document()->isModified();
    if (const auto *rich = qobject_cast<const QTextEdit *>(field))
        return rich->document()->isModified();
    return false;
}

void setPageLanguage(QWidget *widget, PageLanguage language)
{
    if (widget)
        widget->setProperty(kPageLanguage, int(language));
}

std::optional<PageLanguage> namedPageLanguage(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kPageLanguage);
        if (value.isValid())
            return PageLanguage(value.toInt());
    }
    return std::nullopt;
}

namespace {

// Where a window shows its pages, a child object of the widget that said so.
class ShownPageSource final : public QObject
{
public:
    ShownPageSource(std::function<QWidget *()> shownPage, QWidget *parent)
        : QObject(parent)
        , shownPage(std::move(shownPage))
    {
        sources().append(this);
    }
    ~ShownPageSource() override { sources().removeAll(this); }
    static QList<ShownPageSource *> &sources()
    {
        static QList<ShownPageSource *> all;
        return all;
    }
    std::function<QWidget *()> shownPage;
};

} // namespace

PageLanguage pageLanguage(const QWidget *widget)
{
    return namedPageLanguage(widget).value_or(PageLanguage::german);
}

void setShownPageSource(QWidget *widget, std::function<QWidget *()> shownPage)
{
    if (widget)
        new ShownPageSource(std::move(shownPage), widget);
}

void takeShownPageLanguage(QWidget *dialog)
{
    if (!dialog || namedPageLanguage(dialog) || !dialog->parentWidget())
        return;
    const QWidget *window = dialog->parentWidget()->window();
    for (const ShownPageSource *source : ShownPageSource::sources()) {
        const auto *owner = static_cast<const QWidget *>(source->parent());
        if (owner->window() != window || !source->shownPage)
            continue;
        if (const QWidget *page = source->shownPage()) {
            if (const auto language = namedPageLanguage(page))
                setPageLanguage(dialog, *language);
            return;
        }
    }
}

namespace {

// The language of a question asked over `over`: its own, else, for a window
// asked about as a whole, that of the page it shows.
PageLanguage questionLanguage(const QWidget *over)
{
    if (const auto named = namedPageLanguage(over))
        return *named;
    if (over->isWindow()) {
        for (const ShownPageSource *source : ShownPageSource::sources()) {
            const auto *owner = static_cast<const QWidget *>(source->parent());
            if (owner->window() != over || !source->shownPage)
                continue;
            if (const QWidget *page = source->shownPage())
                return pageLanguage(page);
        }
    }
    return PageLanguage::german;
}

} // namespace

void takePageLanguageFrom(QWidget *page, const QWidget *from)
{
    if (page && from && !page->property(kPageLanguage).isValid())
        setPageLanguage(page, pageLanguage(from));
}

void closeAfterAsking(QWidget *page, std::function<void()> close)
{
    if (!page)
        return;
    if (!holdsTypedInput(page) || page->property(kKeepsTyped).toBool()) {
        close();
        return;
    }
    askBeforeDropping(page, DroppedWork::typed, std::move(close));
}

void markAsKeptOutside(QWidget *field)
{
    if (field)
        field->setProperty(kKeptOutside, true);
}

bool rebuildDropsTypedInput(const QWidget *widget)
{
    if (!widget)
        return false;
    // The widget itself may be the field.
    QList<QWidget *> fields = widget->findChildren<QWidget *>();
    fields.prepend(const_cast<QWidget *>(widget));
    for (const QWidget *field : std::as_const(fields)) {
        if (typedAndFilled(field) && !field->property(kKeptOutside).toBool())
            return true;
    }
    return false;
}

void markAsKeepingTypedText(QWidget *page)
{
    if (page)
        page->setProperty(kKeepsTyped, true);
}

void askBeforeDropping(QWidget *page, DroppedWork work, std::function<void()> close)
{
    if (!page)
        return;
    // The page the typed text is on speaks; a field on a page hidden under
    // another names it.
    WorkPlace place{{}, questionLanguage(page)};
    if (const QList<QWidget *> fields = typedFields(page); !fields.isEmpty()) {
        const auto shown = std::find_if(fields.begin(), fields.end(), [](const QWidget *f) { return f->isVisible(); });
        if (shown == fields.end())
            place = WorkPlace{pageTitle(fields.first()), pageLanguage(fields.first())};
        else if (const auto named = namedPageLanguage(*shown))
            place.language = *named;
    }
    askBeforeDroppingAt(page, work, place, std::move(close));
}

HALVO_DIALOG_WAY({"dropInputQuestion", "anywhere", ""});
void askBeforeDroppingAt(QWidget *page, DroppedWork work, const WorkPlace &place, std::function<void()> close)
{
    if (!page || page->property(kAsking).toBool())
        return;
    const bool german = place.language == PageLanguage::german;
    const bool typed = work == DroppedWork::typed;
    const bool saving = work == DroppedWork::saving;
    const QString where = place.pageTitle;
    QVBoxLayout *column = nullptr;
    const QString title = saving ? (german ? u"Wird noch gespeichert"_qs : u"Still saving"_qs)
                          : german ? u"Eingabe verwerfen?"_qs
                          : typed  ? u"Discard what you typed?"_qs
                                   : u"Discard your work?"_qs;
    QDialog *dialog = kitQuestion(page, u"dropInputQuestion"_qs, title, &column);
    QString said;
    if (saving) {
        // What was typed is on its way, not lost: what ending now drops is
        // the word of its outcome.
        said = german ? u"Was du eingegeben hast, ist noch unterwegs. Beendest du jetzt, zeigt dir nichts mehr, ob es "
                        u"gespeichert wurde. Bleibst du, siehst du die Antwort dort, wo du gespeichert hast."_qs
                      : u"What you entered is still on its way. If you quit now, nothing will show you whether it "
                        u"was saved. If you stay, the answer shows where you saved it."_qs;
    } else if (where.isEmpty()) {
        said = typed ? (german ? u"Was du hier eingegeben hast, geht verloren."_qs : u"What you typed here will be lost."_qs)
                     : (german ? u"Was du hier angefügt oder gezeichnet hast, geht verloren."_qs
                               : u"What you attached or drew here will be lost."_qs);
    } else {
        said = typed ? (german ? u"Was du auf „%1“ eingegeben hast, geht verloren."_qs
                               : u"What you typed on “%1” will be lost."_qs)
                     : (german ? u"Was du auf „%1“ angefügt oder gezeichnet hast, geht verloren."_qs
                               : u"What you attached or drew on “%1” will be lost."_qs);
        said = said.arg(where);
    }
    auto *text = new PlainLabel(said, dialog);
    text->setObjectName(u"dropInputText"_qs);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    column->addWidget(text);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *stay = buttons->addButton(german ? u"Bleiben"_qs : u"Stay"_qs, QDialogButtonBox::RejectRole);
    stay->setObjectName(u"dropInputStay"_qs);
    QPushButton *drop = buttons->addButton(saving ? (german ? u"Beenden"_qs : u"Quit"_qs)
                                                  : (german ? u"Verwerfen"_qs : u"Discard"_qs),
                                           QDialogButtonBox::DestructiveRole);
    drop->setObjectName(u"dropInputDiscard"_qs);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(drop, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(buttons);
    makeSafeAnswerDefault(stay);
    page->setProperty(kAsking, true);
    QPointer<QWidget> guard(page);
    QObject::connect(dialog, &QDialog::finished, page,
                     [guard, close = std::move(close), bringTo = place.bringTo](int result) {
        if (!guard)
            return;
        guard->setProperty(kAsking, false);
        if (result != QDialog::Accepted) {
            // Staying, the user is shown the work the question was about.
            if (bringTo)
                bringTo();
            return;
        }
        markAsDropped(guard);
        guard->setProperty(kLeaving, true);
        close();
        if (guard)
            guard->setProperty(kLeaving, false);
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
