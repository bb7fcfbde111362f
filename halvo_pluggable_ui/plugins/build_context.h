#pragma once

class QWidget;

namespace halvo_pluggable_ui {

class ProviderContainer;

// What the shell hands to everything that builds a view for it:
// - providers: the application's provider container, through which a view
//   reads and changes the shared notifiers;
// - parent: the widget the new view is going to sit in, or null. Scopes
//   placed above a view (ArtefactScope) are found by walking up from it.
// A builder returns a new widget that the caller owns.
struct BuildContext
{
    ProviderContainer &providers;
    QWidget *parent = nullptr;

    BuildContext withParent(QWidget *newParent) const { return {providers, newParent}; }
};

} // namespace halvo_pluggable_ui
