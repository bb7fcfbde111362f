#include "halvo_ai_kavra_app/preferences/views/document_view_binding.h"

#include "halvo_ai_kavra_app/preferences/state/current_document_view_notifier.h"

#include <QPointer>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

namespace {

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
    if (const auto &open = notifier.state()) {
        options.selectedAnchors = open->viewState.selectedAnchors();
        options.comments = open->viewState.comments;
    }
    QPointer<CurrentDocumentViewNotifier> self(&notifier);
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
        co_return;
    };
    return options;
}

void bindDocumentView(MarkdownWithToc *view, CurrentDocumentViewNotifier &notifier, CodeBlockServices blocks)
{
    view->setOptions(documentViewOptions(notifier, blocks));
    QObject::connect(&notifier, &CurrentDocumentViewNotifier::changed, view,
                     [view, notifier = QPointer<CurrentDocumentViewNotifier>(&notifier), blocks] {
                         if (notifier)
                             view->setOptions(documentViewOptions(*notifier, blocks));
                     });
}

} // namespace halvo_ai_kavra_app
