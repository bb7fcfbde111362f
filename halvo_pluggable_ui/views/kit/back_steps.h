#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

namespace halvo_pluggable_ui {

// Escape goes back one step at a time, innermost first. A popup takes the key
// itself; then come the steps of the page the focus is on (a search that
// clears, an overlay or a search view that closes, the page's own step such
// as leaving a chosen type); only when none is left does the navigator close
// the page, and where the page holds text the user typed it asks first.
// The navigators (RootNavigator, the shell's routes) take Escape this way;
// a control that keeps the key for itself (the chat's input) accepts it.

// A step returns whether it did something; one that did not lets the next
// (outer) step or the page's closing have the key.
using BackStep = std::function<bool()>;

// Gives `widget` a step that Escape takes while the widget is shown on the
// page: before the steps of its ancestors where the focus is inside it, and
// before the page closes wherever the focus is. The step goes with the
// widget; a second call replaces it.
void setBackStep(QWidget *widget, BackStep step);

// A search or filter field: while it has the focus and holds text, Escape
// clears it, and what it holds is no typed input that closing its page
// would lose.
void markAsSearchField(QLineEdit *field);

// Takes the innermost step of `page` for an Escape pressed with the focus on
// `focus` (which may be outside the page); false when none did anything.
bool takeBackStep(QWidget *page, QWidget *focus);

// Whether `page` holds text the user typed: an editable text field or
// editor in it, shown or not, that is typed (below) and not empty. Search
// fields do not count, nor does a page the user chose to leave while it is
// being left.
bool holdsTypedInput(const QWidget *page);
// The fields of `page` that make it hold typed input, in the order of its
// widget tree.
QList<QWidget *> typedFields(const QWidget *page);

// A field (QLineEdit, QPlainTextEdit, QTextEdit) is typed once the user
// edited it: keys, paste, drops and the input method mark it, and the
// program's own setText / setPlainText clears the mark. A screen's own button
// that puts the user's choice into the field (its paste button, a toolbar's
// markup, an editor's "Done") sets the text and then calls markAsTyped, so
// that the change counts as the user's.
void markAsTyped(QWidget *field);
bool isTyped(const QWidget *field);
// A form that saves and stays on its page says of each field whose text the
// save kept (unchanged since) that it is no longer typed, so that leaving
// asks about nothing already stored; the next edit marks it again.
void markAsSaved(QWidget *field, const QString &savedText);
// The user dropped what was typed in `widget` by a control that says so
// ("Verwerfen", "Discard"): none of its fields counts as typed any more,
// wherever the widgets go from here.
void markAsDropped(QWidget *widget);

// The language of a page's own words, for what the kit asks on its behalf:
// set on the page or an ancestor (a page pushed from another takes over its
// language, see pushPage); German where none is set.
enum class PageLanguage { german, english };
void setPageLanguage(QWidget *widget, PageLanguage language);
PageLanguage pageLanguage(const QWidget *widget);
// The language named on `widget` or an ancestor, if any.
std::optional<PageLanguage> namedPageLanguage(const QWidget *widget);
// Gives `page` the language of `from` unless it names one of its own.
void takePageLanguageFrom(QWidget *page, const QWidget *from);
// Says where the window of `widget` shows its pages (the application's
// shell): `shownPage` gives the page shown now, routed or pushed. A dialog
// opened over that window without a language of its own (parented to the
// window or the root navigator) takes the language of the page shown when it
// opens (the dialog guard gives it, see takeShownPageLanguage). The source
// goes with `widget`.
void setShownPageSource(QWidget *widget, std::function<QWidget *()> shownPage);
// Gives `dialog`, where neither it nor a widget it lies in names a language,
// the language of the page shown in the window it opens over.
void takeShownPageLanguage(QWidget *dialog);

// Runs `close` for `page` at once when the page holds no typed input, else
// asks first, in the page's language, whether to drop it ("Bleiben" is the
// default and has the focus); `close` runs on "Verwerfen" only, and only
// while the page is still there. Never blocks: the question is a
// window-modal dialog, and only one is open per page. While `close` runs
// after "Verwerfen", the page holds no typed input, so that a navigator it
// goes through does not ask again.
void closeAfterAsking(QWidget *page, std::function<void()> close);

// A field whose text is kept outside it (the chat's draft, per
// conversation): the views built anew show it again, so building them anew
// drops nothing of it (rebuildDropsTypedInput); closing the program does.
void markAsKeptOutside(QWidget *field);
// Whether building `widget` anew drops text the user typed: typed input in
// it, fields kept outside not counted.
bool rebuildDropsTypedInput(const QWidget *widget);

// A page whose typed text outlives its closing (a folded split's page: its
// pane goes back beside the list with what it holds) closes without asking.
void markAsKeepingTypedText(QWidget *page);

// The question of closeAfterAsking, asked whatever the page holds: about
// what was typed, or about work beyond text (a picture attached, strokes
// drawn), or, before the program ends, about a save still on its way, whose
// outcome nothing would show then. `close` runs on "Verwerfen" ("Beenden"
// for a save on its way) only.
enum class DroppedWork { typed, attached, saving };
void askBeforeDropping(QWidget *page, DroppedWork work, std::function<void()> close);
// Where the work lies that a question is about: the title of its page where
// that page is not the one shown (empty where it is), and the language the
// question speaks, the page's.
struct WorkPlace
{
    QString pageTitle;
    PageLanguage language = PageLanguage::german;
    // Brings the user to the work where it is not shown, run on "Bleiben".
    std::function<void()> bringTo;
};
// The question asked over `over` about work that lies at `place`.
void askBeforeDroppingAt(QWidget *over, DroppedWork work, const WorkPlace &place, std::function<void()> close);

// Makes `safe` (the Cancel of a question that approves, removes or drops
// something) the dialog's default button and gives it the focus: Return on
// no action chooses it, while Return on a focused action button presses
// that button.
void makeSafeAnswerDefault(QPushButton *safe);

} // namespace halvo_pluggable_ui
