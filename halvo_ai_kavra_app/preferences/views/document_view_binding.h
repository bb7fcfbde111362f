#pragma once

#include "halvo_pluggable_ui/views/documents/markdown_with_toc.h"

namespace halvo_ai_kavra_app {

class CurrentDocumentViewNotifier;

// The document view's selection and comments from the open document's view
// state, with callbacks that change that state through the notifier (which
// stores it). A comment callback fails while no document is open.
halvo_pluggable_ui::MarkdownWithTocOptions documentViewOptions(CurrentDocumentViewNotifier &notifier,
                                                               halvo_pluggable_ui::CodeBlockServices blocks);

// Keeps `view` on the notifier: its selection and comments follow every
// change of the view state.
void bindDocumentView(halvo_pluggable_ui::MarkdownWithToc *view, CurrentDocumentViewNotifier &notifier,
                      halvo_pluggable_ui::CodeBlockServices blocks);

} // namespace halvo_ai_kavra_app
