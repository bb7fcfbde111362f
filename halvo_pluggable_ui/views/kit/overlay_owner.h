#pragma once

class QWidget;

namespace halvo_pluggable_ui {

// Widgets shown over the whole window on behalf of a view (sheets, message
// bars, text windows, pages opened as windows) are children of the window,
// for their place, and not of the view. They still belong to the
// application the view is part of: the nearest ancestor of the view marked
// as an overlay owner (a user's shell). When that owner goes, they go with
// it, so nothing opened for a user outlives the user's shell. Without an
// owner above the view the overlay lives as before.
void markOverlayOwner(QWidget *owner);
void belongToOverlayOwner(QWidget *overlay, const QWidget *context);
// The overlay owner `context` belongs to: the nearest one above it, also
// through an overlay it is part of; null when there is none.
QWidget *overlayOwnerOf(const QWidget *context);

} // namespace halvo_pluggable_ui
