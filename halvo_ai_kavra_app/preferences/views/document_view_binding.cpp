/*
 * Connects a Markdown view to the notifier that holds the open document's selection and comments.
 * State flows to the view as a fresh set of options on each change signal, and user actions flow
 * back through the callbacks in those options. Both directions hold the notifier weakly, so either
 * may be called after it is gone.
 */
#include "halvo_ai_kavra_app/preferences/views/document_view_binding.h"

#include "halvo_ai_kavra_app/preferences/state/current_document_view_notifier.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"

#include <QPointer>

#include <memory>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

namespace {

// The pointer turns null when the notifier is destroyed. The throw happens inside the calling
// coroutine, so it surfaces where the returned task is awaited.
CurrentDocumentViewNotifier &openNotifier(const QPointer<CurrentDocumentViewNotifier> &notifier)
{
    if (!notifier)
        throw DocumentViewStateError("No document open");
    return *notifier;
}

} // namespace

MarkdownWithTocOptions documentViewOptions(CurrentDocumentViewNotifier &notifier, CodeBlockServices blocks)
{
    MarkdownWithTocOptions options;
    options.blocks = blocks;
    // Without an open document the view gets no selection or comments, but still gets its
    // callbacks.
    if (const auto &open = notifier.state()) {
        options.selectedAnchors = open->viewState.selectedAnchors();
        options.comments = open->viewState.comments;
    }
    QPointer<CurrentDocumentViewNotifier> self(&notifier);
    // A toggle returns nothing that could carry an error, so without a notifier it does nothing,
    // whereas the comment callbacks throw.
    options.onToggleSection = [self](const QString &anchor, const QString &excerpt) {
        if (self)
            self->toggleSelection(anchor, excerpt);
    };
    options.onAddComment = [self](QString anchor, QString text) -> QCoro::Task<DocComment> {
        co_return openNotifier(self).addComment(anchor, text);
    };
    options.onUpdateComment = [self](QString anchor, QString id, QString text) -> QCoro::Task<DocComment> {
        co_return openNotifier(self).updateComment(anchor, id, text);
    };
    options.onDeleteComment = [self](QString anchor, QString id) -> QCoro::Task<void> {
        openNotifier(self).deleteComment(anchor, id);
        // Makes the lambda a coroutine, which its task return type needs as nothing is awaited
        // here.
        co_return;
    };
    return options;
}

void bindDocumentView(MarkdownWithToc *view, CurrentDocumentViewNotifier &notifier, CodeBlockServices blocks)
{
    // The signal reports later changes only, so the present state is applied first.
    view->setOptions(documentViewOptions(notifier, blocks));
    // A stored view state that could not be read is said once per failure.
    auto said = std::make_shared<bool>(false);
    // With the view as context object the connection ends when the view is destroyed, so the raw
    // pointer is not used after that.
    QObject::connect(&notifier, &CurrentDocumentViewNotifier::changed, view,
                     [view, notifier = QPointer<CurrentDocumentViewNotifier>(&notifier), blocks, said] {
                         if (!notifier)
                             return;
                         view->setOptions(documentViewOptions(*notifier, blocks));
                         // A successful read resets the flag, so the next failure is announced
                         // again.
                         if (!notifier->readFailed()) {
                             *said = false;
                             return;
                         }
                         // A hidden view leaves the flag unset: if the read fails while hidden,
                         // the message appears at the next change signal that finds the view
                         // visible and the read still failed.
                         if (*said || !view->isVisible())
                             return;
                         *said = true;
                         MessageBar::showFailure(
                             view, inScreenLanguage(view,
                                                    u"Deine Auswahl und Kommentare zu diesem Dokument konnten nicht "
                                                    u"gelesen werden. Bis sie gelesen sind, wird nichts darüber "
                                                    u"gespeichert; die nächste Änderung liest sie erneut."_qs,
                                                    u"Your selections and comments on this document could not be "
                                                    u"read. Nothing is stored over them until they are read; the "
                                                    u"next change reads them again."_qs));
                     });
}

} // namespace halvo_ai_kavra_app
